// HTPserver.cpp - the HTTP server base.
#include "HTPserver.h"

#include "COLcriticalSection.h"
#include "COLlocker.h"
#include "HTPconnection.h"
#include "HTPcontentTypeTable.h"

#include "PLTsocket.h"

#include <algorithm>
#include <atomic>
#include <vector>

// Accepts peers, keeps one handler for each in a list, and lets each go exactly once. An accept
// adds to Connections under Lock; a connection leaves either through removeConnection or through
// the swap in shutDown, and whichever takes it off the list releases it. The limits are atomics,
// so they are read and set without Lock.
struct HTPserver::Member {
    COLcriticalSection Lock;
    HTPcontentTypeTable ContentTypes;
    std::vector<HTPconnection*> Connections;
    std::atomic<uint32_t> IdleTimeout{DefaultIdleTimeout};
    std::atomic<uint32_t> RequestTimeout{DefaultRequestTimeout};
    std::atomic<uint32_t> MaxConnections{DefaultMaxConnections};
};

HTPserver::HTPserver() : pMember(new Member) {}

HTPserver::~HTPserver() { shutDown(); }

void HTPserver::shutDown() {
    // The order matters: once the listener is closed and its running handlers have ended, no
    // accept can add a connection after the list is emptied below. A second call finds an empty
    // list.
    close();
    waitUntilUnused();
    std::vector<HTPconnection*> connections;
    {
        // Lock is held for the swap only. A handler that calls removeConnection needs it, and
        // waiting for that handler with Lock held would block both.
        COLlocker locker(pMember->Lock);
        connections.swap(pMember->Connections);
    }
    // Off the list already, so their disconnect cannot release them a second time. A handler
    // that the network thread began before may still use the server: it ends first.
    for (HTPconnection* connection : connections) {
        connection->forgetServer();
        connection->disconnect();
        connection->waitForOtherHandlers();
        connection->releaseSocket();
    }
}

void HTPserver::listen(uint16_t port, uint32_t localAddress) { NETlistener::listen(port, localAddress); }

void HTPserver::onConnectionAccepted() {
    COLlocker locker(pMember->Lock);
    // With a limit of 128 the 129th peer is closed; a limit of 0 refuses everyone. Count and
    // insertion share one lock, so the limit cannot be overrun between them.
    if (pMember->Connections.size() >= pMember->MaxConnections) {
        PLTcloseSocket(acceptedSocket());
        return;
    }
    // An override of createRequestHandler runs with Lock held.
    pMember->Connections.push_back(createRequestHandler());
}

HTPconnection* HTPserver::createRequestHandler() { return new HTPconnection(acceptedSocket(), this); }

void HTPserver::removeConnection(HTPconnection* connection) {
    COLlocker locker(pMember->Lock);
    std::vector<HTPconnection*>& connections = pMember->Connections;
    // Until it is found in the list the pointer is only compared, not followed, so a repeated call
    // for a released connection does nothing.
    const auto found = std::find(connections.begin(), connections.end(), connection);
    if (found == connections.end()) {
        return;
    }
    connections.erase(found);
    connection->releaseSocket();
}

uint32_t HTPserver::connectionCount() {
    COLlocker locker(pMember->Lock);
    return static_cast<uint32_t>(pMember->Connections.size());
}

uint32_t HTPserver::peakFileBytesHeld() {
    COLlocker locker(pMember->Lock);
    // Only connections still listed count, so the result can fall when one leaves, and is 0
    // without any.
    uint32_t peak = 0;
    for (HTPconnection* connection : pMember->Connections) {
        peak = std::max(peak, connection->peakContentBytesHeld());
    }
    return peak;
}

COLstring HTPserver::contentType(const COLstring& extension) const {
    return pMember->ContentTypes.contentType(extension);
}

void HTPserver::addContentType(const COLstring& extension, const COLstring& type) {
    pMember->ContentTypes.addContentType(extension, type);
}

const HTPcontentTypeTable& HTPserver::contentTypes() const { return pMember->ContentTypes; }

uint32_t HTPserver::idleTimeout() const { return pMember->IdleTimeout; }
void HTPserver::setIdleTimeout(uint32_t milliseconds) { pMember->IdleTimeout = milliseconds; }
uint32_t HTPserver::requestTimeout() const { return pMember->RequestTimeout; }
void HTPserver::setRequestTimeout(uint32_t milliseconds) { pMember->RequestTimeout = milliseconds; }
uint32_t HTPserver::maxConnections() const { return pMember->MaxConnections; }
// The limit is compared only at an accept: lowering it to 10 with 50 live closes none of them, but
// refuses new peers until fewer than 10 remain.
void HTPserver::setMaxConnections(uint32_t count) { pMember->MaxConnections = count; }
