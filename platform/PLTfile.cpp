// PLTfile.cpp - files opened by name: descriptors and streams.
#include "PLTfile.h"

#include "PLTerror.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens files as descriptors or streams, moves bytes through them and builds memory-only files.
// Failures are reported through this template, which records the error and hands back the caller's
// own failure value, so a call can fail in one return statement; PLTwriteAll sets errno alone.
// Single reads, writes and opens are repeated when a signal interrupts them.
template <typename Value>
Value fail(int errnoValue, Value result) {
    PLTsetLastErrorFromErrno(errnoValue);
    // Set last, so the caller finds errnoValue here whatever the call above did to errno.
    errno = errnoValue;
    return result;
}

int openFlags(PLTfileAccess access) {
    switch (access) {
    case PLT_FILE_READ_ONLY:
        return O_RDONLY;
    case PLT_FILE_READ_WRITE:
        return O_RDWR;
    case PLT_FILE_APPEND:
        return O_RDWR | O_CREAT | O_APPEND;
    case PLT_FILE_CREATE:
        return O_RDWR | O_CREAT | O_TRUNC;
    }
    return -1;
}

// Indexed by the access value, so the order must follow PLTfileAccess. There is no range check:
// PLTopenStream gets here only after PLTopenFile has accepted the access.
const char* streamMode(PLTfileAccess access) {
    static const char* const modes[] = {"rb", "rb+", "ab+", "wb+"};
    return modes[access];
}

} // namespace

int PLTopenFile(const char* path, PLTfileAccess access, unsigned permissions) {
    const int flags = openFlags(access);
    if (flags == -1) {
        return fail(EINVAL, -1);
    }
    int descriptor;
    do {
        descriptor = open(path, flags | O_CLOEXEC, permissions & 07777);
    } while (descriptor == -1 && errno == EINTR);
    if (descriptor == -1) {
        return fail(errno, -1);
    }
    // Only a read-only open reaches a directory; the runtime the callers were written for
    // refuses that too.
    struct stat status {};
    if (fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
        close(descriptor);
        return fail(EISDIR, -1);
    }
    return descriptor;
}

FILE* PLTopenStream(const char* path, PLTfileAccess access, unsigned permissions) {
    const int descriptor = PLTopenFile(path, access, permissions);
    if (descriptor == -1) {
        return nullptr;
    }
    FILE* stream = fdopen(descriptor, streamMode(access));
    if (!stream) {
        // Saved first, because close may overwrite errno. Once fdopen succeeds, the stream owns
        // the descriptor and fclose closes it.
        const int error = errno;
        close(descriptor);
        return fail(error, static_cast<FILE*>(nullptr));
    }
    return stream;
}

int64_t PLTreadFile(int descriptor, void* buffer, uint32_t count) {
    ssize_t result;
    do {
        result = read(descriptor, buffer, count);
    } while (result == -1 && errno == EINTR);
    return result == -1 ? fail(errno, int64_t{-1}) : result;
}

int64_t PLTwriteFile(int descriptor, const void* buffer, uint32_t count) {
    ssize_t result;
    do {
        result = write(descriptor, buffer, count);
    } while (result == -1 && errno == EINTR);
    return result == -1 ? fail(errno, int64_t{-1}) : result;
}

bool PLTwriteAll(int descriptor, const std::string& text) {
    const char* next = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t written = write(descriptor, next, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return false;
        }
        // Without this test a descriptor that takes nothing would keep the loop running for ever.
        if (written == 0) {
            errno = EIO;
            return false;
        }
        // If 4 of 10 bytes were taken, next moves on by 4 and left becomes 6.
        next += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

int64_t PLTseekFile(int descriptor, int64_t offset, PLTseekOrigin origin) {
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // The origin is unsigned, so this one comparison keeps the index below inside the table, whose
    // order follows PLTseekOrigin.
    if (origin > PLT_SEEK_END) {
        return fail(EINVAL, int64_t{-1});
    }
    const off_t result = lseek(descriptor, static_cast<off_t>(offset), whence[origin]);
    return result == -1 ? fail(errno, int64_t{-1}) : static_cast<int64_t>(result);
}

int PLTisEndOfFile(int descriptor) {
    // Seeking by 0 only asks for the position. A pipe has none, so it gives -1 rather than an
    // answer.
    const off_t position = lseek(descriptor, 0, SEEK_CUR);
    if (position == -1) {
        return fail(errno, -1);
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        return fail(errno, -1);
    }
    return position >= status.st_size ? 1 : 0;
}

int PLTmakeMemoryFile(const void* data, uint64_t size, std::string& name) {
    const int descriptor = memfd_create("kova", MFD_CLOEXEC);
    if (descriptor == -1) {
        return fail(errno, -1);
    }
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(descriptor, bytes, size);
        if (written == -1 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write of 0 bytes sets no errno, so EIO stands in for it.
            const int error = written == -1 ? errno : EIO;
            close(descriptor);
            return fail(error, -1);
        }
        bytes += written;
        size -= static_cast<uint64_t>(written);
    }
    // Opening this path makes a new open file with its own position at 0, so a reader starts at
    // the first byte although this descriptor now stands at the end.
    name = "/proc/self/fd/" + std::to_string(descriptor);
    return descriptor;
}

bool PLTcloseFile(int descriptor) {
    // Linux frees the descriptor even when close reports a failure: never retry it.
    return close(descriptor) == 0 || fail(errno, false);
}
