// NETsocket.cpp - the base of every socket object: its handle, its lock and its use by the network thread.
#include "NETsocket.h"

#include "COLcriticalSection.h"
#include "COLlocker.h"
#include "MTevent.h"
#include "NETexception.h"
#include "NETsocketDispatcher.h"

#include "PLTsocket.h"

#include <atomic>

namespace {

// The mark in the usage word that a destructor waits: kept in the same word as the count, so that
// the handler that ends the last use learns in the same step whether someone waits for it.
constexpr uint32_t Waited = 0x80000000;

} // namespace

struct NETsocket::Member {
    COLcriticalSection Lock;
    std::atomic<uint32_t> Handle{PLT_INVALID_SOCKET};
    std::atomic<uint32_t> Usage{0};
    MTevent UsageEnded;
};

NETsocket::NETsocket() : pMember(new Member) { NETsocketDispatcher::instance().addSocket(); }

NETsocket::~NETsocket() {
    waitUntilUnused();
    NETsocketDispatcher::instance().removeSocket();
}

uint32_t NETsocket::handle() const { return pMember->Handle; }

COLcriticalSection& NETsocket::lock() { return pMember->Lock; }

void NETsocket::addUsage() { pMember->Usage.fetch_add(1); }

void NETsocket::releaseUsage() {
    // Once the count is 0 a waiting destructor may go on at once: nothing of the object is touched
    // after the step that ends the last use, unless it is this call's to signal.
    if (pMember->Usage.fetch_sub(1) - 1 == Waited) {
        pMember->UsageEnded.signal();
    }
}

void NETsocket::waitUntilUnused() {
    const uint32_t before = pMember->Usage.fetch_or(Waited);
    if (!(before & Waited) && before != 0) {
        pMember->UsageEnded.wait();
    }
}

void NETsocket::attachSocket(uint32_t handle) {
    pMember->Handle = handle;
    registerSocket();
}

void NETsocket::createSocket() {
    COLlocker locker(lock());
    const uint32_t handle = PLTsocket(PLT_AF_INET, PLT_SOCK_STREAM, PLT_IPPROTO_TCP);
    if (handle == PLT_INVALID_SOCKET) {
        throw NETexception(this, NETexception::Create, 0xFFFFFFFF);
    }
    pMember->Handle = handle;
    registerSocket();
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
