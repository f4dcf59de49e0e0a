// PLTpipe.cpp - anonymous pipes whose ends are known by handle.
#include "PLTpipe.h"

#include "PLTerror.h"
#include "PLThandle.h"
#include "PLTpipeEnd.h"
#include "PLTsignals.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <unordered_map>

namespace {

struct PipeTable {
    std::mutex Mutex;
    std::unordered_map<uint32_t, std::shared_ptr<PLTpipeEnd>> Ends;
};

// Never destroyed: a reader thread may still close its end while the process exits.
PipeTable& table() {
    static PipeTable* Table = new PipeTable;
    return *Table;
}

// Keeps a new descriptor off 0, 1 and 2: those are the slots a child's standard handles are
// moved into, and an end sitting there would be overwritten before it is moved.
bool moveAboveStandardDescriptors(int& descriptor) {
    if (descriptor > 2) {
        return true;
    }
    const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    const int error = errno;
    close(descriptor);
    if (moved < 0) {
        PLTsetLastErrorFromErrno(error);
        return false;
    }
    descriptor = moved;
    return true;
}

// Enters the descriptor under a new handle; closes it and returns 0 when no handle is left.
uint32_t enter(int descriptor) {
    auto end = std::make_shared<PLTpipeEnd>(descriptor);
    const uint32_t handle = PLTnewHandle();
    if (!handle) {
        return 0;
    }
    PipeTable& pipes = table();
    std::lock_guard<std::mutex> lock(pipes.Mutex);
    pipes.Ends.emplace(handle, std::move(end));
    return handle;
}

} // namespace

PLTpipeEnd::~PLTpipeEnd() { close(Descriptor); }

std::shared_ptr<PLTpipeEnd> PLTfindPipeEnd(uint32_t handle) {
    PipeTable& pipes = table();
    std::lock_guard<std::mutex> lock(pipes.Mutex);
    auto found = pipes.Ends.find(handle);
    if (found == pipes.Ends.end()) {
        PLTsetLastErrorFromErrno(EBADF);
        return nullptr;
    }
    return found->second;
}

bool PLTcreatePipe(uint32_t* readHandle, uint32_t* writeHandle) {
    // A program whose main has not done it yet still gets EPIPE from a pipe whose reader has gone.
    PLTignoreBrokenPipeSignal();
    int descriptors[2];
    if (pipe2(descriptors, O_CLOEXEC) != 0) {
        PLTsetLastErrorFromErrno(errno);
        return false;
    }
    if (!moveAboveStandardDescriptors(descriptors[0])) {
        close(descriptors[1]);
        return false;
    }
    if (!moveAboveStandardDescriptors(descriptors[1])) {
        close(descriptors[0]);
        return false;
    }
    const uint32_t readEnd = enter(descriptors[0]);
    if (!readEnd) {
        close(descriptors[1]);
        return false;
    }
    const uint32_t writeEnd = enter(descriptors[1]);
    if (!writeEnd) {
        const uint32_t error = PLTlastError();
        PLTclosePipe(readEnd);
        PLTsetLastError(error);
        return false;
    }
    *readHandle = readEnd;
    *writeHandle = writeEnd;
    return true;
}

bool PLTreadPipe(uint32_t readHandle, void* buffer, uint32_t size, uint32_t* count) {
    *count = 0;
    std::shared_ptr<PLTpipeEnd> end = PLTfindPipeEnd(readHandle);
    if (!end) {
        return false;
    }
    if (size == 0) {
        return true;
    }
    for (;;) {
        const ssize_t got = read(end->Descriptor, buffer, size);
        if (got > 0) {
            *count = static_cast<uint32_t>(got);
            return true;
        }
        if (got == 0) {
            PLTsetLastError(PLT_ERROR_BROKEN_PIPE);
            return false;
        }
        if (errno != EINTR) {
            PLTsetLastErrorFromErrno(errno);
            return false;
        }
    }
}

bool PLTwritePipe(uint32_t writeHandle, const void* data, uint32_t count, uint32_t* written) {
    *written = 0;
    std::shared_ptr<PLTpipeEnd> end = PLTfindPipeEnd(writeHandle);
    if (!end) {
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    while (*written < count) {
        const ssize_t put = write(end->Descriptor, bytes + *written, count - *written);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            PLTsetLastErrorFromErrno(errno);
            return false;
        }
        *written += static_cast<uint32_t>(put);
    }
    return true;
}

bool PLTflushPipe(uint32_t handle) { return PLTfindPipeEnd(handle) != nullptr; }

bool PLTduplicatePipe(uint32_t handle, uint32_t* duplicate) {
    std::shared_ptr<PLTpipeEnd> end = PLTfindPipeEnd(handle);
    if (!end) {
        return false;
    }
    const int descriptor = fcntl(end->Descriptor, F_DUPFD_CLOEXEC, 3);
    if (descriptor < 0) {
        PLTsetLastErrorFromErrno(errno);
        return false;
    }
    const uint32_t copy = enter(descriptor);
    if (!copy) {
        return false;
    }
    *duplicate = copy;
    return true;
}

bool PLTclosePipe(uint32_t handle) {
    std::shared_ptr<PLTpipeEnd> end;
    {
        PipeTable& pipes = table();
        std::lock_guard<std::mutex> lock(pipes.Mutex);
        auto found = pipes.Ends.find(handle);
        if (found == pipes.Ends.end()) {
            PLTsetLastErrorFromErrno(EBADF);
            return false;
        }
        end = std::move(found->second);
        pipes.Ends.erase(found);
    }
    PLTreleaseHandle(handle);
    // The descriptor closes here, outside the table's lock, unless a read or write holds it.
    return true;
}
