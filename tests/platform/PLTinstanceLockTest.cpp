// Tests of the instance lock: one holder at a time, a descriptor no child inherits, a lock
// handed on through an inherited descriptor, and the failures a caller tells apart.
#include "PLTinstanceLock.h"
#include "PLTerror.h"
#include "TestTempDir.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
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

// A script's lock handed on through exec: the descriptor it locked keeps the lock without a gap
// (no other holder can come in), and only another file or a closed descriptor is refused.
TEST(PLTinstanceLockTest, AnInheritedDescriptorHandsTheLockOn) {
    TestTempDir directory;
    const std::string path = directory / "kova.lock";
    const int script = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(script, 0);
    ASSERT_EQ(0, ::flock(script, LOCK_EX | LOCK_NB));
    ASSERT_TRUE(PLTadoptInstanceLock(path.c_str(), script)) << PLTlastError();
    EXPECT_EQ(1, closeOnExecOf(path));
    EXPECT_FALSE(PLTlockInstance(path.c_str()));
    EXPECT_EQ(PLT_ERRNO_BASE | EWOULDBLOCK, PLTlastError());

    // A descriptor on the file that another open holds: that holder keeps it.
    const int second = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(second, 0);
    EXPECT_FALSE(PLTadoptInstanceLock(path.c_str(), second));
    EXPECT_EQ(PLT_ERRNO_BASE | EWOULDBLOCK, PLTlastError());
    // Once the holder has gone, the same descriptor takes the lock nobody holds.
    ::close(script);
    EXPECT_TRUE(PLTadoptInstanceLock(path.c_str(), second)) << PLTlastError();

    const std::string other = directory / "other.lock";
    const int elsewhere = ::open(other.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(elsewhere, 0);
    EXPECT_FALSE(PLTadoptInstanceLock(path.c_str(), elsewhere));
    EXPECT_EQ(PLT_ERRNO_BASE | EINVAL, PLTlastError());
    ::close(elsewhere);
    EXPECT_FALSE(PLTadoptInstanceLock(path.c_str(), elsewhere));
    EXPECT_EQ(PLT_ERRNO_BASE | EBADF, PLTlastError());
    ::close(second);
}

} // namespace
