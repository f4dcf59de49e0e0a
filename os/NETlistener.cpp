// NETlistener.cpp - a listening TCP socket that builds a connection object for each peer it accepts.
#include "NETlistener.h"

#include "COLlocker.h"
#include "COLostream.h"
#include "COLvector.h"
#include "NETconnection.h"
#include "NETexception.h"
#include "NETioMode.h"
#include "NETsocketDispatcher.h"
#include "NETsocketState.h"

#include "PLTerror.h"
#include "PLTsocket.h"

#include <cerrno>

#include <atomic>
#include <condition_variable>
#include <mutex>

struct NETlistener::Member {
    std::atomic<uint16_t> Port{0};
    std::atomic<uint32_t> LocalAddress{AnyAddress};
    /// Under the lock.
    COLvector<NETconnection*> Accepted;
    /// The system ran out of descriptors or memory for a peer and this was reported; cleared
    /// once a peer is accepted again. Under the lock.
    bool ShortageReported = false;
    /// The peer of the handle being accepted. Under the lock.
    uint32_t Accepting = 0;
    /// Calls of onConnectionClosed under way, under CallsMutex.
    uint32_t ClosedCalls = 0;
    std::mutex CallsMutex;
    std::condition_variable CallsEnded;
};

namespace {

// Whether accept failed for want of descriptors or memory: the peer stays in the backlog, and a
// later try may take it.
bool isShortage(uint32_t error) {
    return error == (PLT_ERRNO_BASE | EMFILE) || error == (PLT_ERRNO_BASE | ENFILE) ||
           error == PLT_WSAENOBUFS || error == (PLT_ERRNO_BASE | ENOMEM);
}

// The position of the connection in the list, or the list's size.
uint32_t find(const COLvector<NETconnection*>& list, const NETconnection* connection) {
    uint32_t i = 0;
    while (i < list.size() && list[i] != connection) {
        ++i;
    }
    return i;
}

} // namespace

NETlistener::NETlistener() : pMember(new Member) {}

NETlistener::~NETlistener() {
    try {
        COLlocker locker(lock());
        state().destroy(*this);
    } catch (...) {
        // The handle is out of the network thread's table whatever closing it did.
    }
    waitUntilUnused();
    // Connections left open would tell this object of their close once it is gone. The derived
    // part is gone already: they are not reported to onConnectionClose.
    closeAcceptedConnections(false);
}

void NETlistener::disconnectConnections() { closeAcceptedConnections(true); }

void NETlistener::closeAcceptedConnections(bool report) {
    for (;;) {
        NETconnection* connection;
        {
            COLlocker locker(lock());
            COLvector<NETconnection*>& accepted = pMember->Accepted;
            if (accepted.size() == 0) {
                break;
            }
            connection = accepted[accepted.size() - 1];
            accepted.pop_back();
        }
        // Out of the list and without its owner, the connection is this call's alone to release.
        connection->forgetOwner();
        // A handler that another thread began before the close (onDisconnect, onReadable) may
        // still use what the caller is about to destroy.
        connection->waitForOtherHandlers();
        if (report) {
            COLlocker locker(lock());
            try {
                onConnectionClose(connection);
            } catch (...) {
                // The connection goes whatever the handler does.
            }
        }
        connection->releaseSocket();
    }
    // A connection that closed meanwhile may still be telling this object.
    std::unique_lock<std::mutex> calls(pMember->CallsMutex);
    pMember->CallsEnded.wait(calls, [this] { return pMember->ClosedCalls == 0; });
}

void NETlistener::beginClosedCall() {
    std::lock_guard<std::mutex> calls(pMember->CallsMutex);
    ++pMember->ClosedCalls;
}

void NETlistener::endClosedCall() {
    // Notified under the mutex: the destructor cannot go on before this call is done with it.
    std::lock_guard<std::mutex> calls(pMember->CallsMutex);
    if (--pMember->ClosedCalls == 0) {
        pMember->CallsEnded.notify_all();
    }
}

void NETlistener::listen(uint16_t port, uint32_t localAddress) {
    COLlocker locker(lock());
    state().listen(*this, port, localAddress);
}

void NETlistener::close() {
    COLlocker locker(lock());
    state().destroy(*this);
}

uint16_t NETlistener::port() {
    COLlocker locker(lock());
    return pMember->Port;
}

void NETlistener::setPort(uint16_t port) {
    COLlocker locker(lock());
    pMember->Port = port;
}

uint32_t NETlistener::localAddress() {
    COLlocker locker(lock());
    return pMember->LocalAddress;
}

void NETlistener::setLocalAddress(uint32_t address) {
    COLlocker locker(lock());
    pMember->LocalAddress = address;
}

uint32_t NETlistener::connectionCount() {
    COLlocker locker(lock());
    return pMember->Accepted.size();
}

void NETlistener::forEachConnection(const std::function<void(NETconnection&)>& visit) {
    COLlocker locker(lock());
    const COLvector<NETconnection*>& accepted = pMember->Accepted;
    for (uint32_t index = 0; index < accepted.size(); ++index) {
        visit(*accepted[index]);
    }
}

uint32_t NETlistener::acceptingAddress() {
    COLlocker locker(lock());
    return pMember->Accepting;
}

bool NETlistener::isListening() {
    COLlocker locker(lock());
    return state().isListening();
}

void NETlistener::onAccept(NETconnection*) {}

void NETlistener::onConnectionClose(NETconnection*) {}

void NETlistener::onListening() {}

void NETlistener::onAcceptable() {
    COLlocker locker(lock());
    PLTsocketAddress peer;
    uint32_t handle;
    try {
        handle = state().accept(*this, &peer);
    } catch (const NETexception& error) {
        if (!isShortage(error.Code())) {
            throw;
        }
        pauseAccepting(error);
        return;
    }
    if (handle == PLT_INVALID_SOCKET) {
        return; // the peer went before it was accepted
    }
    pMember->ShortageReported = false;
    pMember->Accepting = peer.Address;
    NETconnection* connection;
    try {
        connection = createConnection(handle);
    } catch (...) {
        PLTcloseSocket(handle);
        throw;
    }
    if (!connection) {
        PLTcloseSocket(handle);
        return;
    }
    pMember->Accepted.push_back(connection);
    connection->setAddress(peer.Address);
    NETsocketDispatcher::instance().ioMode().notifyAccepted(*this, *connection);
}

void NETlistener::pauseAccepting(const NETexception& error) {
    // Reported again at once, a peer waiting in the backlog would keep the network thread busy.
    NETsocketDispatcher& dispatcher = NETsocketDispatcher::instance();
    dispatcher.pauseListener(this);
    dispatcher.setTimer(this, AcceptPause);
    if (pMember->ShortageReported) {
        return;
    }
    pMember->ShortageReported = true;
    NETexception warning(error);
    warning.setWarning(true);
    pushException(warning);
    try {
        dispatcher.ioMode().notifyException(*this);
    } catch (...) {
        // A handler that fails on a warning does not close the listener.
    }
}

void NETlistener::onTimer() {
    COLlocker locker(lock());
    if (state().isListening()) {
        registerSocket();
    }
}

void NETlistener::onConnectionClosed(NETconnection* connection) {
    COLlocker locker(lock());
    COLvector<NETconnection*>& accepted = pMember->Accepted;
    if (find(accepted, connection) == accepted.size()) {
        return;
    }
    // The connection goes whatever the handler does.
    struct Forget {
        COLvector<NETconnection*>& Accepted;
        NETconnection* Connection;
        ~Forget() {
            const uint32_t at = find(Accepted, Connection);
            Connection->releaseSocket();
            if (at < Accepted.size()) {
                Accepted.remove(at);
            }
        }
    } forget{accepted, connection};
    onConnectionClose(connection);
}

void NETlistener::description(COLostream& stream) {
    COLlocker locker(lock());
    stream << "Listening socket on port " << unsigned(pMember->Port) << " (" << pMember->Accepted.size()
           << " connections)" << newline;
}

void NETlistener::queueException(const NETexception& error) {
    COLlocker locker(lock());
    pushException(error);
    try {
        NETsocketDispatcher::instance().ioMode().notifyException(*this);
    } catch (...) {
        // The report's own failure has nowhere to go; the listener still closes.
    }
    state().destroy(*this);
}

void NETlistener::registerSocket() { NETsocketDispatcher::instance().registerListener(this); }

void NETlistener::closeSocket() { NETsocketDispatcher::instance().unregisterSocket(this); }

void NETlistener::netListen() { state().netListen(*this); }
