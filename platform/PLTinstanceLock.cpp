// PLTinstanceLock.cpp - an exclusive lock on a file held until exit.
#include "PLTinstanceLock.h"

#include "PLTerror.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

bool PLTlockInstance(const char* path) {
    const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return PLTfail(errno);
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int saved = errno;
        ::close(fd);
        return PLTfail(saved);
    }
    // The descriptor stays open, unnamed, until the process ends: closing it would drop the lock.
    return true;
}
