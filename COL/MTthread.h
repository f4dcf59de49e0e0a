// MTthread.h - a system thread known by its handle; the calling thread's id, name and sleep.
//
// MTthread holds the handle of a system thread (0 when there is none) and answers questions about
// the calling thread: its id (the gettid value that logs print after " TID:"), its recorded name,
// and sleeping. MTthreadImpl adds the running of a thread object's own work. Every wait of the MT
// classes takes milliseconds, and Infinite means no limit.
#pragma once

#include "COLstring.h"

#include <atomic>
#include <cstdint>

class MTthread {
public:
    /// The time-out of every wait that has no limit.
    static constexpr uint32_t Infinite = 0xFFFFFFFF;

    /// No thread: handle 0.
    MTthread();
    /// Copies the handle.
    MTthread(const MTthread& other);
    MTthread& operator=(const MTthread& other);
    virtual ~MTthread();

    /// An MTthread holding the system's handle for the calling thread.
    static MTthread currentThread();
    /// The system id of the calling thread (whatever thread object it is asked on).
    uint32_t threadId() const;
    /// Suspends the calling thread for the milliseconds.
    static void sleep(uint32_t milliseconds);

    /// The name recorded for the calling thread's id; when none is recorded, the id in decimal is
    /// recorded as its name and returned.
    COLstring name() const;
    /// Records the name for the calling thread's id.
    void setName(const COLstring& name);

protected:
    /// The system thread handle; 0 when there is no running thread.
    uint32_t getHandle() const;
    void setHandle(uint32_t handle);

private:
    // Read by waiting threads while the thread itself clears it.
    std::atomic<uint32_t> Handle;
};

/// The function a plain thread runs; what it returns is the thread's exit code.
typedef uint32_t (*MTthreadFunction)(void* argument);

/// Starts a plain system thread on function(argument) with the default stack size and returns its
/// handle, which the caller releases with PLTcloseThread (PLTthread.h) when it is done with it.
/// Throws "Couldn't create thread" with code 0x80000100 when no thread can be started.
uint32_t MTcreateThread(MTthreadFunction function, void* argument);
