// PLTstagedFile.cpp - a whole file written in steps.
#include "PLTstagedFile.h"

#include "PLTerror.h"
#include "PLTfileSystem.h"
#include "PLTstateFiles.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool failKeepingErrno(int error) {
    PLTfail(error);
    // Assigned after PLTfail, so that nothing that call does can change the errno the caller
    // reads.
    errno = error;
    return false;
}

void closeDescriptor(PLTstagedFile& file) {
    if (file.Descriptor >= 0) {
        ::close(file.Descriptor);
        file.Descriptor = -1;
    }
}

} // namespace

bool PLTstageFile(const std::string& path, const std::string& content, unsigned mode, PLTstagedFile& file) {
    const size_t slash = path.rfind('/');
    // For a/b.txt the template is a/.kova-tmp-XXXXXX; a path without a slash gives one relative to
    // the working directory. Sharing the directory lets the later rename stay within one file
    // system.
    std::string temporary = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                            PLTtemporaryFilePrefix + "XXXXXX";
    const int fd = ::mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) {
        return failKeepingErrno(errno);
    }
    bool written = ::fchmod(fd, static_cast<mode_t>(mode & 0777)) == 0;
    // A write may take only part of the data: if 4096 of 10000 bytes go out, the next write starts
    // at offset 4096. EINTR leaves done as it was and tries again; empty content skips the loop.
    for (size_t done = 0; written && done < content.size();) {
        const ssize_t count = ::write(fd, content.data() + done, content.size() - done);
        if (count < 0 && errno != EINTR) {
            written = false;
        } else if (count > 0) {
            done += static_cast<size_t>(count);
        }
    }
    if (!written) {
        // Saved first, because close and unlink may overwrite errno.
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return failKeepingErrno(error);
    }
    file.Path = path;
    file.Temporary = temporary;
    file.Descriptor = fd;
    return true;
}

bool PLTplaceStagedFile(PLTstagedFile& file) {
    if (file.Temporary.empty()) {
        return failKeepingErrno(EBADF);
    }
    // A close may report a failed write-back of what the flush did not cover.
    const int fd = file.Descriptor;
    // Cleared before the close is attempted, so a later discard never repeats a failed close.
    file.Descriptor = -1;
    // A failed close skips the rename, so the name is not given to content that may be incomplete.
    if ((fd >= 0 && ::close(fd) != 0) || !PLTrenameNoReplace(file.Temporary.c_str(), file.Path.c_str())) {
        const int error = errno;
        ::unlink(file.Temporary.c_str());
        file.Temporary.clear();
        return failKeepingErrno(error);
    }
    file.Temporary.clear();
    return true;
}

void PLTdiscardStagedFile(PLTstagedFile& file) {
    closeDescriptor(file);
    if (!file.Temporary.empty()) {
        ::unlink(file.Temporary.c_str());
        file.Temporary.clear();
    }
}

bool PLTsyncFileSystemOf(const std::string& path) {
    // syncfs accepts any descriptor on the file system, so a read-only open of a file or directory
    // is enough.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return failKeepingErrno(errno);
    }
    if (::syncfs(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return failKeepingErrno(error);
    }
    ::close(fd);
    return true;
}
