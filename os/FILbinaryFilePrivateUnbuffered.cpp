// FILbinaryFilePrivateUnbuffered.cpp - the unbuffered kind of file, over the runtime's descriptors.
#include "FILbinaryFilePrivate.h"

#include "COLerror.h"
#include "PLTfile.h"

#include <cerrno>
#include <cstdint>
#include <string>

namespace {

constexpr uint64_t LargestOffset = INT64_MAX;

} // namespace

FILbinaryFilePrivateUnbuffered::~FILbinaryFilePrivateUnbuffered() {
    try {
        close();
    } catch (...) {
        // Nobody is left to tell; the descriptor is released all the same.
    }
}

void FILbinaryFilePrivateUnbuffered::forget() { CachedSize = UnknownSize; }

bool FILbinaryFilePrivateUnbuffered::tryOpen(FILbinaryFile::FILmode mode, unsigned permissions) {
    Descriptor = PLTopenFile(name().c_str(), static_cast<PLTfileAccess>(mode), permissions);
    return Descriptor != -1;
}

void FILbinaryFilePrivateUnbuffered::close() {
    if (Descriptor == -1) {
        return;
    }
    const int descriptor = Descriptor;
    Descriptor = -1;
    CachedSize = UnknownSize;
    if (!PLTcloseFile(descriptor)) {
        fail(quoted("Closing file '", "' failed"), errno, __LINE__, __FILE__);
    }
}

uint64_t FILbinaryFilePrivateUnbuffered::position() const {
    const int64_t position = PLTseekFile(Descriptor, 0, PLT_SEEK_CURRENT);
    if (position == -1) {
        fail(quoted("lseek failed on '"), errno, __LINE__, __FILE__);
    }
    return static_cast<uint64_t>(position);
}

void FILbinaryFilePrivateUnbuffered::setPosition(uint64_t offset) { seekTo(offset); }

void FILbinaryFilePrivateUnbuffered::seekTo(uint64_t offset) const {
    int error = EINVAL;
    if (offset <= LargestOffset) {
        if (PLTseekFile(Descriptor, static_cast<int64_t>(offset), PLT_SEEK_START) != -1) {
            return;
        }
        error = errno;
    }
    COLstring text("lseek failed to move to ");
    text += std::to_string(offset).c_str();
    text += " on '";
    text += name();
    text += "'";
    fail(text, error, __LINE__, __FILE__);
}

uint32_t FILbinaryFilePrivateUnbuffered::read(void* buffer, uint32_t count) {
    const int64_t got = PLTreadFile(Descriptor, buffer, count);
    if (got == -1) {
        fail(quoted("read failed on '"), errno, __LINE__, __FILE__);
    }
    return static_cast<uint32_t>(got);
}

uint32_t FILbinaryFilePrivateUnbuffered::write(const void* buffer, uint32_t count) {
    if (count == 0) {
        return 0;
    }
    CachedSize = UnknownSize;
    // A short write goes on with the rest where it stopped, until done or a real error.
    const char* next = static_cast<const char*>(buffer);
    uint32_t left = count;
    while (left > 0) {
        const int64_t written = PLTwriteFile(Descriptor, next, left);
        if (written <= 0) {
            // Nothing taken without an error would loop for ever: report it as an I/O error.
            fail(quoted("write failed on '"), written == -1 ? errno : EIO, __LINE__, __FILE__);
        }
        next += written;
        left -= static_cast<uint32_t>(written);
    }
    return count;
}

uint64_t FILbinaryFilePrivateUnbuffered::size() const {
    if (CachedSize != UnknownSize) {
        return CachedSize;
    }
    const uint64_t here = position();
    const int64_t end = PLTseekFile(Descriptor, 0, PLT_SEEK_END);
    if (end == -1) {
        fail(quoted("lseek during size() call failed on '"), errno, __LINE__, __FILE__);
    }
    // size() leaves the position where it was, as the caller sees it.
    seekTo(here);
    CachedSize = static_cast<uint64_t>(end);
    return CachedSize;
}

bool FILbinaryFilePrivateUnbuffered::isEndOfFile() const {
    const int atEnd = PLTisEndOfFile(Descriptor);
    if (atEnd == -1) {
        fail("_eof failed", errno, __LINE__, __FILE__);
    }
    return atEnd == 1;
}
