// PLThandle.h - the process-wide source of opaque handles.
//
// Threads, windows, sockets and the other objects of the platform layer are known to their callers
// by 32-bit handles drawn from one counter. The counter runs through the whole space and starts
// again at its beginning, skipping every handle still in use: a handle never names two live
// objects, and a released one comes back only after every other value has been handed out (some
// four billion handles), so a request that arrives late for a closed object cannot reach its
// successor (as a reused file descriptor or thread id could). Every object releases its handle
// when it goes.
#pragma once

#include <cstdint>

/// The handle that stands for "the calling thread" (never drawn from the counter).
constexpr uint32_t PLT_CURRENT_THREAD = 0xFFFFFFFE;

/// The first value kept out of the counter's range: PLT_CURRENT_THREAD and the "no value" of
/// 32-bit fields live from here up. 0 is never a handle either.
constexpr uint32_t PLT_HANDLE_LIMIT = 0xFFFFFFF0;

/// A new handle, never 0 or from PLT_HANDLE_LIMIT up, and never one in use. Returns 0 with the
/// last error set (PLT_ERRNO_BASE | EMFILE) only when every handle is in use.
uint32_t PLTnewHandle();

/// Gives the handle back once its object is gone; a handle not in use is ignored.
void PLTreleaseHandle(uint32_t handle);

/// Whether the handle is in use.
bool PLTisHandleInUse(uint32_t handle);

/// Test seam: sets the counter's next value (wrapped into the range when outside it), so that a
/// test can see the counter come to its end and start again; returns the value it replaced.
uint32_t PLTsetNextHandle(uint32_t next);
