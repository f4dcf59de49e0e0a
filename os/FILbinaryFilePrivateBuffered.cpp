// FILbinaryFilePrivateBuffered.cpp - the buffered kind of file, over the runtime's streams.
#include "FILbinaryFilePrivate.h"

#include "COLerror.h"
#include "PLTfile.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace {

// Drives a file through a FILE stream and keeps two pieces of state beside it. LastOperation lets
// read and write put a flush between them when the direction changes. CachedSize spares size() its
// seek to the end, and is dropped by write, close and forget. Errors leave through fail, and a
// failed read, write or flush clears the stream's error flag first, so that the flag does not
// spoil the next call.
constexpr uint64_t LargestOffset = INT64_MAX;

} // namespace

FILbinaryFilePrivateBuffered::~FILbinaryFilePrivateBuffered() {
    try {
        close();
    } catch (...) {
        // Nobody is left to tell; the stream is released below all the same.
    }
    // Still set only when the flush inside close() threw: close() clears Stream before its own
    // fclose, so no stream is closed twice.
    if (Stream) {
        fclose(Stream);
    }
}

void FILbinaryFilePrivateBuffered::forget() {
    CachedSize = UnknownSize;
    LastOperation = None;
}

bool FILbinaryFilePrivateBuffered::tryOpen(FILbinaryFile::FILmode mode, unsigned permissions) {
    // Indexed by mode, whose range open() has checked before. The text serves flush(); the open
    // itself gets the mode as a PLTfileAccess.
    static const char* const modes[] = {"rb", "rb+", "ab+", "wb+"};
    ModeText = modes[mode];
    Stream = PLTopenStream(name().c_str(), static_cast<PLTfileAccess>(mode), permissions);
    return Stream != nullptr;
}

void FILbinaryFilePrivateBuffered::close() {
    if (!Stream) {
        return;
    }
    flush();
    FILE* stream = Stream;
    // Cleared before fclose, which ends the stream even when it reports a failure; a later close()
    // then returns at once.
    Stream = nullptr;
    CachedSize = UnknownSize;
    if (fclose(stream) != 0) {
        fail(quoted("Closing file '", "' failed"), errno, __LINE__, __FILE__);
    }
}

uint64_t FILbinaryFilePrivateBuffered::position() const {
    const off_t position = Stream ? ftello(Stream) : -1;
    if (position == -1) {
        fail(quoted("ftell failed on '"), Stream ? errno : EBADF, __LINE__, __FILE__);
    }
    return static_cast<uint64_t>(position);
}

void FILbinaryFilePrivateBuffered::setPosition(uint64_t offset) { seekTo(offset); }

// EBADF stands for a missing stream. EINVAL covers an offset above INT64_MAX, which the cast to a
// signed type could turn negative: 2^63 is the first one refused.
void FILbinaryFilePrivateBuffered::seekTo(uint64_t offset) const {
    int error = 0;
    if (!Stream) {
        error = EBADF;
    } else if (offset > LargestOffset) {
        error = EINVAL;
    } else if (fseeko(Stream, static_cast<off_t>(offset), SEEK_SET) != 0) {
        error = errno;
    } else {
        return;
    }
    COLstring text("fseek failed to move to ");
    text += std::to_string(offset).c_str();
    text += " on '";
    text += name();
    text += "'";
    fail(text, error, __LINE__, __FILE__);
}

uint32_t FILbinaryFilePrivateBuffered::read(void* buffer, uint32_t count) {
    if (!Stream) {
        fail(quoted("fread failed on '"), EBADF, __LINE__, __FILE__);
    }
    if (LastOperation == Writing) {
        flush();
    }
    LastOperation = Reading;
    const size_t got = fread(buffer, 1, count, Stream);
    // A short count alone is no error: at the end of the file the bytes got are returned, down to
    // 0.
    if (got < count && ferror(Stream)) {
        const int error = errno;
        clearerr(Stream);
        fail(quoted("fread failed on '"), error, __LINE__, __FILE__);
    }
    return static_cast<uint32_t>(got);
}

uint32_t FILbinaryFilePrivateBuffered::write(const void* buffer, uint32_t count) {
    // Comes before the stream check, so writing nothing succeeds even on a closed file and keeps
    // the cached size.
    if (count == 0) {
        return 0;
    }
    if (!Stream) {
        fail(quoted("fwrite failed on '"), EBADF, __LINE__, __FILE__);
    }
    if (LastOperation == Reading) {
        flush();
    }
    LastOperation = Writing;
    CachedSize = UnknownSize;

    // A short write goes on with the rest where it stopped, until done or a real error: writing
    // the whole block again would put its first bytes into the file twice.
    const char* next = static_cast<const char*>(buffer);
    uint32_t left = count;
    for (;;) {
        // Zeroed so that a value left by an earlier call is not taken for an error of this write.
        errno = 0;
        const size_t written = fwrite(next, 1, left, Stream);
        next += written;
        left -= static_cast<uint32_t>(written);
        if (left == 0) {
            return count;
        }
        const int error = errno;
        const bool failed = ferror(Stream) != 0;
        clearerr(Stream);
        // If 4 of 10 bytes are taken with errno 0 and no stream error, the loop goes on with the
        // remaining 6. EINTR goes on even when nothing was taken.
        if (error == EINTR || (written > 0 && error == 0 && !failed)) {
            continue;
        }
        fail(quoted("fwrite failed on '"), error, __LINE__, __FILE__);
    }
}

uint64_t FILbinaryFilePrivateBuffered::size() const {
    if (CachedSize != UnknownSize) {
        return CachedSize;
    }
    if (!Stream) {
        fail(quoted("fseek during size() call failed on '"), EBADF, __LINE__, __FILE__);
    }
    const uint64_t here = position();
    if (fseeko(Stream, 0, SEEK_END) != 0) {
        fail(quoted("fseek during size() call failed on '"), errno, __LINE__, __FILE__);
    }
    const uint64_t end = position();
    // size() leaves the position where it was, as the caller sees it.
    seekTo(here);
    // Stored only after the seek back has worked, so a throw leaves the size unknown.
    CachedSize = end;
    return CachedSize;
}

void FILbinaryFilePrivateBuffered::flush() {
    if (!Stream || ModeText.compare("rb") == 0) {
        return;
    }
    if (fflush(Stream) != 0) {
        const int error = errno;
        clearerr(Stream);
        fail(quoted("fflush failed on '"), error, __LINE__, __FILE__);
    }
    LastOperation = None;
}

// feof turns true only after a read has run into the end: reading exactly up to the last byte
// still gives false.
bool FILbinaryFilePrivateBuffered::isEndOfFile() const { return Stream ? feof(Stream) != 0 : true; }
