// PLTfileLock.cpp - an exclusive lock on a file, held for the object's life.
#include "PLTfileLock.h"

#include "PLTerror.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Opens the lock file and blocks until flock grants it, retrying after signals; either failure
// leaves Descriptor at -1, which held() reports and the destructor takes as nothing to close.
PLTfileLock::PLTfileLock(const std::string& path) {
    Descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (Descriptor < 0) {
        PLTfail(errno);
        return;
    }
    while (::flock(Descriptor, LOCK_EX) != 0) {
        if (errno != EINTR) {
            PLTfail(errno);
            ::close(Descriptor);
            Descriptor = -1;
            return;
        }
    }
}

PLTfileLock::~PLTfileLock() {
    if (Descriptor >= 0) {
        ::close(Descriptor);
    }
}
