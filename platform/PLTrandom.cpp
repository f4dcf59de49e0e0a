// PLTrandom.cpp - random bytes from the kernel.
#include "PLTrandom.h"

#include <cerrno>
#include <sys/random.h>

// Loops because getrandom may deliver fewer bytes than asked or be interrupted by a signal; a
// count of zero succeeds without a call.
bool PLTrandomBytes(void* buffer, size_t count) {
    unsigned char* next = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        const ssize_t got = ::getrandom(next, count, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        next += got;
        count -= size_t(got);
    }
    return true;
}
