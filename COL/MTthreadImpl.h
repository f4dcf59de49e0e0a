// MTthreadImpl.h - the base of every thread object: start, stop request, run, wait.
//
// A derived class puts the thread's work in run(). start() runs it on a new system thread; stop()
// only sets the stop request, which run() reads through isStopRequested() (a thread that sleeps on
// an event overrides stop() to signal it as well); wait() waits for the end. An error that escapes
// run() never leaves the thread: it goes to onUnhandledException(), which by default prints it on
// COLcerr. A thread object can be started again once it has ended, and one set to delete itself
// on completion is deleted by its own thread when run() has returned.
//
// The destructor waits for the thread to end; a derived class whose run() uses the derived part
// must stop and wait for the thread in its own destructor, before that part is gone.
#pragma once

#include "MTthread.h"

#include <atomic>
#include <cstdint>

class COLerror;

class MTthreadImpl : public MTthread {
public:
    /// A thread object that is not started; its system thread gets a stack of stackSize bytes
    /// (0: the system's default).
    explicit MTthreadImpl(uint32_t stackSize = 0);
    /// Waits without a time limit for the thread to end.
    ~MTthreadImpl() override;

    MTthreadImpl(const MTthreadImpl&) = delete;
    MTthreadImpl& operator=(const MTthreadImpl&) = delete;

    /// Clears the stop request and runs run() on a new system thread. Throws "Thread is ALREADY
    /// started!" (0x80000500) while the thread runs, and "Couldn't create thread: " with the
    /// runtime's text, code errno, when no thread can be started.
    virtual void start();
    /// Sets the stop request; nothing else.
    virtual void stop();

    /// True once stop() has been called, until the next start() or resetStopRequested().
    bool isStopRequested() const;
    void resetStopRequested();

    /// True when the object deletes itself after run() has returned.
    bool deleteOnCompletion() const;

    /// Waits up to milliseconds (Infinite: no limit) for the thread to end: true when it has
    /// ended or was never started, false when the time ran out. Throws "Threads must not wait on
    /// themselves in their own run() methods!!!" (0x80000100) on the thread itself, and "wait
    /// operation of thread failed" with the system's text when the wait cannot be made.
    bool wait(uint32_t milliseconds);

    /// Told of every error that escapes run(), on the thread; anything not a COLerror arrives as
    /// "unknown error, thread exiting" with code 0x80000500. The default prints the error on
    /// COLcerr.
    virtual void onUnhandledException(COLerror& error);

protected:
    /// The thread's work.
    virtual void run() = 0;

    /// Makes the object delete itself (through its virtual destructor) after run() has returned;
    /// for the classes that hand such threads off. Set it before start().
    void setDeleteOnCompletion(bool deleteOnCompletion);

private:
    void setThisThreadId(uint32_t id);
    static uint32_t threadEntry(void* argument);

    // Written by the thread, read by waiters on other threads.
    std::atomic<uint32_t> ThisThreadId;
    std::atomic<bool> DeleteOnCompletion;
    std::atomic<bool> StopRequested;
    uint32_t StackSize;
    // The handle of the last system thread, released at the next start or by the destructor;
    // touched only by the starting thread (and by the thread deleting itself).
    uint32_t SystemHandle = 0;
};
