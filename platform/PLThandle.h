// PLThandle.h - the process-wide source of opaque handles.
//
// Threads, windows, sockets and the other objects of the platform layer are known to their callers
// by 32-bit handles drawn from one counter. A handle is never handed out twice while the process
// lives, so a request that arrives late for a closed object can never reach its successor (as a
// reused file descriptor or thread id could).
#pragma once

#include <cstdint>

/// The handle that stands for "the calling thread" (never drawn from the counter).
constexpr uint32_t PLT_CURRENT_THREAD = 0xFFFFFFFE;

/// A new handle, never 0 and never one handed out before. Returns 0 with the last error set when
/// the counter is exhausted (after some four billion handles).
uint32_t PLTnewHandle();
