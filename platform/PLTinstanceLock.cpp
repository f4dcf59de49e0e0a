// PLTinstanceLock.cpp - an exclusive lock on a file held until exit.
#include "PLTinstanceLock.h"

#include "PLTerror.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// flock(2) without waiting; a lock the descriptor's open file already holds is kept.
bool lockExclusive(int fd) {
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

} // namespace

bool PLTlockInstance(const char* path) {
    const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return PLTfail(errno);
    }
    if (!lockExclusive(fd)) {
        const int saved = errno;
        ::close(fd);
        return PLTfail(saved);
    }
    // The descriptor stays open, unnamed, until the process ends: closing it would drop the lock.
    return true;
}

bool PLTadoptInstanceLock(const char* path, int descriptor) {
    struct stat given;
    struct stat named;
    if (::fstat(descriptor, &given) != 0) {
        return PLTfail(errno);
    }
    if (::stat(path, &named) != 0) {
        return PLTfail(errno);
    }
    if (given.st_dev != named.st_dev || given.st_ino != named.st_ino) {
        return PLTfail(EINVAL);
    }
    if (!lockExclusive(descriptor)) {
        return PLTfail(errno);
    }
    const int flags = ::fcntl(descriptor, F_GETFD);
    if (flags < 0 || ::fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC) != 0) {
        return PLTfail(errno);
    }
    return true;
}
