// HTPfileSource.cpp - the bytes of a file that a response sends, read a piece at a time.
#include "HTPfileSource.h"

#include "COLerror.h"
#include "PLTfile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Opens a regular file, checks it through its descriptor and then hands out its bytes in pieces.
// The object is made only after the checks pass and owns the descriptor from then on, while a
// failed check closes it at once. Left counts the bytes still owed, and pull lowers it with each
// read.
std::unique_ptr<HTPfileSource> HTPfileSource::open(const COLstring& path, int& error) {
    // Non-blocking, so that a pipe placed among the documents cannot hold the open.
    int descriptor;
    do {
        descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (descriptor == -1 && errno == EINTR);
    if (descriptor == -1) {
        error = errno;
        return nullptr;
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        error = errno;
    } else if (S_ISDIR(status.st_mode)) {
        error = EISDIR;
    } else if (!S_ISREG(status.st_mode)) {
        error = EINVAL;
    } else if (uint64_t(status.st_size) >= 0xFFFFFFFFu) {
        // The size must fit the 32-bit Length, and 0xFFFFFFFF is refused too, so the largest file
        // accepted has 4294967294 bytes.
        error = EFBIG;
    } else {
        error = 0;
        return std::unique_ptr<HTPfileSource>(
            new HTPfileSource(descriptor, path, static_cast<uint32_t>(status.st_size)));
    }
    ::close(descriptor);
    return nullptr;
}

HTPfileSource::HTPfileSource(int descriptor, const COLstring& path, uint32_t length)
    : Descriptor(descriptor), Path(path), Length(length), Left(length) {}

HTPfileSource::~HTPfileSource() { ::close(Descriptor); }

uint32_t HTPfileSource::length() const { return Length; }

const COLstring& HTPfileSource::path() const { return Path; }

uint32_t HTPfileSource::pull(void* buffer, uint32_t size) {
    if (Left == 0) {
        return 0;
    }
    const int64_t got = PLTreadFile(Descriptor, buffer, std::min(size, Left));
    if (got == -1) {
        // Saved first, since building the message may change errno.
        const int reason = errno;
        throw COLerror("read failed on '" + Path + "': " + COLstrerror(reason), __LINE__, __FILE__,
                       static_cast<uint32_t>(reason));
    }
    // A read of 0 bytes ends the source for good; otherwise, with 100 left and 40 read, 60 remain.
    Left = got == 0 ? 0 : Left - static_cast<uint32_t>(got);
    return static_cast<uint32_t>(got);
}
