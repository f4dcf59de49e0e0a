// PLThandle.cpp - the process-wide source of opaque handles.
#include "PLThandle.h"

#include "PLTerror.h"

#include <atomic>
#include <cerrno>

namespace {

// The values from here up are kept out of the counter's range: PLT_CURRENT_THREAD and the
// "no value" of 32-bit fields live there.
constexpr uint32_t LastHandle = 0xFFFFFFF0;

std::atomic<uint32_t> NextHandle{1};

} // namespace

uint32_t PLTnewHandle() {
    uint32_t handle = NextHandle.load(std::memory_order_relaxed);
    do {
        if (handle >= LastHandle) {
            PLTsetLastErrorFromErrno(EMFILE);
            return 0;
        }
    } while (!NextHandle.compare_exchange_weak(handle, handle + 1, std::memory_order_relaxed));
    return handle;
}
