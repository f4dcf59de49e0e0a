// NETsocket.cpp - the base of every socket object: its handle, its lock, its state and its use by
// the network thread.
#include "NETsocket.h"

#include "COLcriticalSection.h"
#include "COLlocker.h"
#include "COLtempUnlock.h"
#include "MTevent.h"
#include "NETexception.h"
#include "NETsocketDispatcher.h"
#include "NETsocketState.h"

#include "PLTsocket.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Marks kept in the usage word beside the count, so that the handler that ends the last use
// learns in the same step what is to happen then: a destructor waits, or the object is released
// and deletes itself.
constexpr uint32_t Waited = 0x80000000;
constexpr uint32_t Released = 0x40000000;
constexpr uint32_t CountMask = ~(Waited | Released);

} // namespace

struct NETsocket::Member {
    COLcriticalSection Lock;
    std::atomic<NETsocketState*> State{&NETsocketState::notCreated()};
    std::atomic<uint32_t> Handle{PLT_INVALID_SOCKET};
    /// The count of uses and the marks above.
    std::atomic<uint32_t> Usage{0};
    MTevent UsageEnded;
    /// Errors waiting for dispatchException, oldest first. Under Lock.
    std::vector<NETexception> Exceptions;
    /// The thread of each handler under way, once per handler. Under HandlersMutex.
    std::vector<std::thread::id> Handlers;
    std::mutex HandlersMutex;
    std::condition_variable HandlersEnded;
};

NETsocket::NETsocket() : pMember(new Member) { NETsocketDispatcher::instance().addSocket(); }

NETsocket::~NETsocket() {
    if (pMember->Usage & Released) {
        return; // counted off by releaseSocket, and unused by now
    }
    waitUntilUnused();
    NETsocketDispatcher::instance().removeSocket();
}

uint32_t NETsocket::handle() const { return pMember->Handle; }

COLcriticalSection& NETsocket::lock() { return pMember->Lock; }

NETsocketState& NETsocket::state() const { return *pMember->State.load(); }

void NETsocket::setState(NETsocketState& state) {
    COLlocker locker(lock());
    pMember->State = &state;
}

void NETsocket::addUsage() { pMember->Usage.fetch_add(1); }

void NETsocket::releaseUsage() {
    // Once the count is 0 a waiting destructor may go on at once: nothing of the object is touched
    // after the step that ends the last use, unless it is this call's to signal or to delete.
    const uint32_t after = pMember->Usage.fetch_sub(1) - 1;
    if (after == Waited) {
        pMember->UsageEnded.signal();
    } else if (after == Released) {
        // Marked waited for: the uses that the destructors themselves take (a disconnect) must
        // not count as the last one again.
        pMember->Usage.fetch_or(Waited);
        delete this;
    }
}

void NETsocket::enterHandler() {
    std::lock_guard<std::mutex> guard(pMember->HandlersMutex);
    pMember->Handlers.push_back(std::this_thread::get_id());
}

void NETsocket::leaveHandler() {
    // Notified under the mutex: a waiter that goes on cannot meet this call still using it.
    std::lock_guard<std::mutex> guard(pMember->HandlersMutex);
    std::vector<std::thread::id>& handlers = pMember->Handlers;
    const auto own = std::find(handlers.rbegin(), handlers.rend(), std::this_thread::get_id());
    if (own != handlers.rend()) {
        handlers.erase(std::next(own).base());
    }
    pMember->HandlersEnded.notify_all();
}

void NETsocket::waitForOtherHandlers() {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard(pMember->HandlersMutex);
    pMember->HandlersEnded.wait(guard, [&] {
        const std::vector<std::thread::id>& handlers = pMember->Handlers;
        return std::all_of(handlers.begin(), handlers.end(), [&](std::thread::id t) { return t == self; });
    });
}

void NETsocket::waitUntilUnused() {
    const uint32_t before = pMember->Usage.fetch_or(Waited);
    if (!(before & Waited) && (before & CountMask) != 0) {
        pMember->UsageEnded.wait();
    }
}

void NETsocket::onDisconnect() {}

void NETsocket::releaseSocket() {
    addUsage();
    try {
        COLlocker locker(lock());
        state().closeSocket(*this);
    } catch (...) {
        // The handle is gone from the table even when closing it failed; the object goes anyway.
    }
    pMember->Usage.fetch_or(Released);
    NETsocketDispatcher& dispatcher = NETsocketDispatcher::instance();
    releaseUsage();
    dispatcher.removeSocket();
}

void NETsocket::onSocketClosed() {
    COLlocker locker(lock());
    state().closeSocket(*this);
    COLtempUnlock unlocked(lock());
    onDisconnect();
}

void NETsocket::dispatchException() {
    COLlocker locker(lock());
    std::vector<NETexception>& queue = pMember->Exceptions;
    if (queue.empty()) {
        return;
    }
    const NETexception error = queue.back();
    queue.pop_back();
    onError(error);
}

void NETsocket::pushException(const NETexception& error) {
    COLlocker locker(lock());
    pMember->Exceptions.push_back(error);
}

void NETsocket::attachSocket(uint32_t handle) { adoptHandle(handle); }

void NETsocket::createSocket() {
    COLlocker locker(lock());
    const uint32_t handle = PLTsocket(PLT_AF_INET, PLT_SOCK_STREAM, PLT_IPPROTO_TCP);
    if (handle == PLT_INVALID_SOCKET) {
        throw NETexception(this, NETexception::Create, 0xFFFFFFFF);
    }
    adoptHandle(handle);
}

void NETsocket::adoptHandle(uint32_t handle) {
    COLlocker locker(lock());
    pMember->Handle = handle;
    try {
        registerSocket();
    } catch (...) {
        // A handle left unregistered would never be closed.
        try {
            closeSocket();
        } catch (...) {
        }
        if (pMember->Handle != PLT_INVALID_SOCKET) {
            PLTcloseSocket(handle);
            pMember->Handle = PLT_INVALID_SOCKET;
        }
        throw;
    }
}

void NETsocket::clearHandle() { pMember->Handle = PLT_INVALID_SOCKET; }

void NETsocket::fdRead() {}

void NETsocket::fdConnect() {}

void NETsocket::fdClose() {}

void NETsocket::flushOutput() {}

void NETsocket::netConnect() {}

void NETsocket::netShutdown() {}

void NETsocket::netListen() {}

void NETsocket::onAcceptable() {}

void NETsocket::onResolve(uint32_t) {}

void NETsocket::onTimer() {}
