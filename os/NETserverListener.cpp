// NETserverListener.cpp - a listener that leaves building the accepted connection to its derived class.
#include "NETserverListener.h"

#include "COLerror.h"
#include "COLlocker.h"
#include "NETsocketState.h"

#include "PLTsocket.h"

#include <atomic>

struct NETserverListener::Member {
    std::atomic<uint32_t> AcceptedSocket{PLT_INVALID_SOCKET};
};

NETserverListener::NETserverListener() : pMember(new Member) {}

NETserverListener::~NETserverListener() {
    try {
        COLlocker locker(lock());
        state().destroy(*this);
    } catch (...) {
        // The handle is out of the network thread's table whatever closing it did.
    }
    waitUntilUnused();
}

NETconnection* NETserverListener::createConnection(uint32_t) {
    throw COLerror("Precondition", COL_ERROR_GENERAL);
}

void NETserverListener::onAcceptable() {
    COLlocker locker(lock());
    PLTsocketAddress peer;
    const uint32_t handle = state().accept(*this, &peer);
    if (handle == PLT_INVALID_SOCKET) {
        return; // the peer went before it was accepted
    }
    pMember->AcceptedSocket = handle;
    onConnectionAccepted();
}

uint32_t NETserverListener::acceptedSocket() { return pMember->AcceptedSocket; }

void NETserverListener::onConnectionAccepted() {}

void NETserverListener::handleError(const NETexception&) {}

void NETserverListener::onError(const NETexception& error) { handleError(error); }
