// PLTevent.cpp - events that threads wait on and signal.
#include "PLTevent.h"

#include "PLTerror.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

struct PLTevent {
    std::mutex Mutex;
    std::condition_variable Signalled;
    bool ManualReset = false;
    bool State = false;
};

namespace {

bool invalid(PLTevent* event) {
    if (event) {
        return false;
    }
    PLTsetLastErrorFromErrno(EINVAL);
    return true;
}

} // namespace

PLTevent* PLTcreateEvent(bool manualReset, bool initiallySignalled) {
    PLTevent* event = new (std::nothrow) PLTevent;
    if (!event) {
        PLTsetLastErrorFromErrno(ENOMEM);
        return nullptr;
    }
    event->ManualReset = manualReset;
    event->State = initiallySignalled;
    return event;
}

bool PLTsetEvent(PLTevent* event) {
    if (invalid(event)) {
        return false;
    }
    // Notified under the lock: a waiter released by this signal may destroy the event as soon as
    // it returns, so nothing of it may be touched after the unlock.
    std::lock_guard<std::mutex> lock(event->Mutex);
    event->State = true;
    // An auto-reset event releases one waiter: the first to see the state clears it again.
    if (event->ManualReset) {
        event->Signalled.notify_all();
    } else {
        event->Signalled.notify_one();
    }
    return true;
}

bool PLTresetEvent(PLTevent* event) {
    if (invalid(event)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(event->Mutex);
    event->State = false;
    return true;
}

uint32_t PLTwaitForEvent(PLTevent* event, uint32_t milliseconds) {
    if (invalid(event)) {
        return PLT_WAIT_FAILED;
    }
    std::unique_lock<std::mutex> lock(event->Mutex);
    auto signalled = [event] { return event->State; };
    if (milliseconds == PLT_INFINITE) {
        event->Signalled.wait(lock, signalled);
    } else {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        if (!event->Signalled.wait_until(lock, deadline, signalled)) {
            return PLT_WAIT_TIMEOUT;
        }
    }
    if (!event->ManualReset) {
        event->State = false;
    }
    return PLT_WAIT_OBJECT_0;
}

void PLTcloseEvent(PLTevent* event) { delete event; }
