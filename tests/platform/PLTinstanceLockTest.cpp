// Tests of the instance lock: one holder at a time, a descriptor no child inherits, and the
// failures a caller tells apart.
#include "PLTinstanceLock.h"
#include "PLTerror.h"
#include "TestTempDir.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// The close-on-exec flag of this process's descriptor open on path; -1 when none is.
int closeOnExecOf(const std::string& path) {
    DIR* directory = ::opendir("/proc/self/fd");
    if (directory == nullptr) {
        return -1;
    }
    int flag = -1;
    while (dirent* entry = ::readdir(directory)) {
        char target[PATH_MAX] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        if (::readlink(link.c_str(), target, sizeof target - 1) > 0 && path == target) {
            flag = (::fcntl(std::stoi(entry->d_name), F_GETFD) & FD_CLOEXEC) != 0 ? 1 : 0;
        }
    }
    ::closedir(directory);
    return flag;
}

TEST(PLTinstanceLockTest, OneHolderAtATimeWithADescriptorNoChildInherits) {
    TestTempDir directory;
    const std::string path = directory / "kova.lock";
    ASSERT_TRUE(PLTlockInstance(path.c_str())) << PLTlastError();
    EXPECT_EQ(1, closeOnExecOf(path));
    // A second open of the file is another holder, as a second process would be.
    EXPECT_FALSE(PLTlockInstance(path.c_str()));
    EXPECT_EQ(PLT_ERRNO_BASE | EWOULDBLOCK, PLTlastError());
    // A file that cannot be made is another failure.
    EXPECT_FALSE(PLTlockInstance((directory / "missing/kova.lock").c_str()));
    EXPECT_EQ(static_cast<uint32_t>(PLT_ERROR_FILE_NOT_FOUND), PLTlastError());
}

} // namespace
