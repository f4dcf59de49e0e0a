// PLTthread.h - system threads known by handle, the calling thread's id, sleeping.
//
// A thread is started on a function of one argument and is known by a handle from PLTnewHandle.
// The handle stays valid, for waiting and for the exit code, until PLTcloseThread releases it;
// closing the handle of a running thread does not stop the thread. Failing calls return 0 or false
// (PLT_WAIT_FAILED for the waits) with the calling thread's last error set (PLTerror.h).
#pragma once

#include "PLTcurrentThread.h"
#include "PLThandle.h"

#include <cstdint>

/// Results of the waits of the platform layer, and the time-out that means "no limit".
enum : uint32_t {
    PLT_WAIT_OBJECT_0 = 0,        ///< the awaited object was signalled (the thread has ended)
    PLT_WAIT_TIMEOUT = 258,       ///< the time ran out first
    PLT_WAIT_FAILED = 0xFFFFFFFF, ///< the wait could not be made; see the last error
    PLT_INFINITE = 0xFFFFFFFF,    ///< a time-out in milliseconds that never runs out
};

/// The exit code reported for a thread that has not ended yet.
constexpr uint32_t PLT_STILL_ACTIVE = 259;

/// The function a thread runs; what it returns is the thread's exit code.
typedef uint32_t (*PLTthreadFunction)(void* argument);

/// Starts a thread on function(argument) with a stack of stackSize bytes (0: the system's
/// default; other sizes are rounded up to what the system accepts). A thread created suspended
/// does not call the function until PLTresumeThread: the creator can record the handle before the
/// thread can use it. On failure returns 0 and sets both the last error and errno, as the C
/// runtime's thread start does.
uint32_t PLTcreateThread(PLTthreadFunction function, void* argument, uint32_t stackSize, bool suspended);

/// Lets a thread created suspended run; does nothing for a running one. False for an unknown handle.
bool PLTresumeThread(uint32_t thread);

/// Waits up to milliseconds (PLT_INFINITE: no limit) for the thread to end: PLT_WAIT_OBJECT_0 when
/// it has ended, PLT_WAIT_TIMEOUT, or PLT_WAIT_FAILED for an unknown handle or for the calling
/// thread itself.
uint32_t PLTwaitForThread(uint32_t thread, uint32_t milliseconds);

/// The thread's exit code in *code, PLT_STILL_ACTIVE while it runs. False for an unknown handle.
bool PLTgetExitCodeThread(uint32_t thread, uint32_t* code);

/// Releases the handle. False for an unknown handle.
bool PLTcloseThread(uint32_t thread);

/// PLT_CURRENT_THREAD: the handle that stands for the calling thread.
uint32_t PLTcurrentThread();

/// Suspends the calling thread for the milliseconds (PLT_INFINITE: for ever).
void PLTsleep(uint32_t milliseconds);
