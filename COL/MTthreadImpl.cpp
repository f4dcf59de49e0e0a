// MTthreadImpl.cpp - the base of every thread object: start, stop request, run, wait.
#include "MTthreadImpl.h"

#include "COLerror.h"
#include "COLostream.h"

#include "PLTthread.h"

#include <cerrno>

MTthreadImpl::MTthreadImpl(uint32_t stackSize)
    : ThisThreadId(0xFFFFFFFF), DeleteOnCompletion(false), StopRequested(false), StackSize(stackSize) {}

MTthreadImpl::~MTthreadImpl() {
    try {
        wait(Infinite);
    } catch (...) {
        // Destroyed from its own run(): nothing to wait for that could ever come.
    }
    if (SystemHandle) {
        PLTcloseThread(SystemHandle);
    }
}

void MTthreadImpl::start() {
    if (getHandle() != 0) {
        throw COLerror("Thread is ALREADY started!", __LINE__, __FILE__, COL_ERROR_RESOURCE);
    }
    StopRequested = false;
    if (SystemHandle) {
        PLTcloseThread(SystemHandle);
        SystemHandle = 0;
    }
    ThisThreadId = 0xFFFFFFFF;
    // Created suspended: the handle is recorded before the thread can clear it, or delete the
    // object, at its end.
    const uint32_t handle = PLTcreateThread(threadEntry, this, StackSize, true);
    if (!handle) {
        const int error = errno;
        COLstring description("Couldn't create thread");
        description += ": ";
        description += COLstrerror(error);
        throw COLerror(description, __LINE__, __FILE__, static_cast<uint32_t>(error));
    }
    SystemHandle = handle;
    setHandle(handle);
    // From here on the thread may end and delete the object: touch nothing of it.
    PLTresumeThread(handle);
}

void MTthreadImpl::stop() { StopRequested = true; }

bool MTthreadImpl::isStopRequested() const { return StopRequested; }

void MTthreadImpl::resetStopRequested() { StopRequested = false; }

bool MTthreadImpl::deleteOnCompletion() const { return DeleteOnCompletion; }

void MTthreadImpl::setDeleteOnCompletion(bool deleteOnCompletion) { DeleteOnCompletion = deleteOnCompletion; }

void MTthreadImpl::setThisThreadId(uint32_t id) { ThisThreadId = id; }

bool MTthreadImpl::wait(uint32_t milliseconds) {
    const uint32_t handle = getHandle();
    if (handle == 0) {
        return true;
    }
    if (threadId() == ThisThreadId) {
        throw COLerror("Threads must not wait on themselves in their own run() methods!!!", __LINE__,
                       __FILE__, COL_ERROR_GENERAL);
    }
    switch (PLTwaitForThread(handle, milliseconds)) {
    case PLT_WAIT_OBJECT_0:
        return true;
    case PLT_WAIT_TIMEOUT:
        return false;
    default:
        COLthrowSystemError("wait operation of thread failed", __LINE__, __FILE__);
    }
}

void MTthreadImpl::onUnhandledException(COLerror& error) {
    // Formatted apart and written whole: threads that fail together neither share the stream's
    // number base nor mix their lines.
    COLstring text;
    {
        COLostream stream(text);
        error.printOn(stream);
    }
    COLcerr << text << flush;
}

uint32_t MTthreadImpl::threadEntry(void* argument) {
    MTthreadImpl* thread = static_cast<MTthreadImpl*>(argument);
    thread->setThisThreadId(PLTgetCurrentThreadId());
    uint32_t exitCode = 0;
    try {
        try {
            thread->run();
        } catch (COLerror& error) {
            exitCode = 1;
            thread->onUnhandledException(error);
        } catch (...) {
            exitCode = 1;
            COLerror error("unknown error, thread exiting", COL_ERROR_RESOURCE);
            thread->onUnhandledException(error);
        }
    } catch (...) {
        // A handler that throws itself: nothing is left to tell.
    }
    // Once the handle is 0 the owner may destroy the object: read what is still needed first.
    const bool deleteSelf = thread->DeleteOnCompletion;
    thread->setHandle(0);
    if (deleteSelf) {
        delete thread;
    }
    return exitCode;
}
