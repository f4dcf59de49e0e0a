// NETserverConnection.cpp - a connection built from a handle that a NETserverListener accepted.
#include "NETserverConnection.h"

#include "COLerror.h"
#include "COLlocker.h"
#include "COLostream.h"
#include "COLtempUnlock.h"
#include "NETfunctions.h"
#include "NETsocketState.h"

#include "PLTsocket.h"

#include <cstdio>

// Wraps an accepted handle as a connected socket and works out who the peer is when first asked.
// Address and host name are kept in the base connection under its lock, and the text functions
// build on peerIp. A looked-up name passes through shownHostName before it is stored, so hostName
// holds only the escaped form.
COLstring NETserverConnection::shownHostName(const COLstring& name) {
    COLstring shown;
    for (uint32_t i = 0; i < name.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(name[i]);
        char piece[5] = {static_cast<char>(byte), 0};
        if (byte < 0x20 || byte == 0x7F || byte == '\\') {
            std::snprintf(piece, sizeof piece, "\\x%02X", byte);
        }
        // An escape is added whole or not at all: with 252 bytes shown, a four-byte "\x0A" would
        // make 256, so the loop stops there.
        if (shown.size() + COLstring(piece).size() > MaxHostNameLength) {
            break;
        }
        shown += piece;
    }
    return shown;
}

struct NETserverConnection::Member {
    /// Under the lock.
    COLstring PeerAddress;
};

NETserverConnection::NETserverConnection(uint32_t handle) : pMember(new Member) {
    attachSocket(handle);
    setState(NETsocketState::connected());
}

NETserverConnection::~NETserverConnection() {
    try {
        disconnect();
    } catch (...) {
        // The handle is out of the network thread's table whatever closing it did.
    }
    // Handlers still running could use pMember, which is destroyed after this body.
    waitUntilUnused();
}

uint32_t NETserverConnection::peerIp() {
    COLlocker locker(lock());
    // 0xFFFFFFFF means not yet known; if the query fails it stays, and the next call asks again.
    if (address() == 0xFFFFFFFF) {
        PLTsocketAddress peer;
        if (PLTgetPeerName(handle(), &peer) == 0) {
            setAddress(peer.Address);
        }
    }
    return address();
}

COLstring NETserverConnection::peerAddress() {
    COLlocker locker(lock());
    // peerIp takes the same lock again, so this relies on the lock being recursive.
    pMember->PeerAddress = NETaddressToString(peerIp());
    return pMember->PeerAddress;
}

COLstring NETserverConnection::peerHostName() {
    COLlocker locker(lock());
    if (hostName().size() == 0) {
        COLstring name;
        try {
            name = shownHostName(NETaddressToHostName(peerIp()));
        } catch (...) {
        }
        // A failed look-up stores a non-empty text too, so the size test above keeps it from being
        // repeated.
        setHostName(name.size() ? name : COLstring("unresolved"));
    }
    return hostName();
}

void NETserverConnection::handleError(const NETexception&) {}

void NETserverConnection::onError(const NETexception& error) {
    COLtempUnlock unlocked(lock());
    handleError(error);
}

void NETserverConnection::description(COLostream& stream) {
    stream << "Connection from " << peerAddress() << newline;
}
