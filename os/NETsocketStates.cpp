// NETsocketStates.cpp - the eight states of a socket, each a shared object without data; the
// graceful close has a second object for once the sending side is shut.
#include "NETsocketState.h"

#include "NETconnection.h"
#include "NETexception.h"
#include "NETfunctions.h"
#include "NETioMode.h"
#include "NETlistener.h"
#include "NETsocketDispatcher.h"

#include "PLTerror.h"
#include "PLTsocket.h"

#include <algorithm>
#include <cerrno>

namespace {

// Moves a socket through its life. A connection goes from "not created" by way of "connect
// requested", "resolve pending" when its host is a name, and "connect pending" to "connected"; a
// listener goes by way of "listen requested" to "listening". The user's connect and listen only
// record their arguments, create the socket and post a request; the network thread then makes the
// platform calls, changes the state and tells the I/O mode. A graceful close passes through
// "shutdown pending" and ends in disconnect. The objects are shared by all sockets, so whatever
// belongs to one socket must be kept in that socket.
NETsocketDispatcher& dispatcher() { return NETsocketDispatcher::instance(); }

NETioMode& ioMode() { return dispatcher().ioMode(); }

/// The graceful close once the sending side is shut ("shutdown pending" too).
NETsocketState& sendingShut();

// The empty overrides make closing a socket that has no handle a quiet no-op, so no second closed
// report goes out, and a late netListen is no error.
class NETsocketStateNotCreated : public NETsocketState {
public:
    const char* name() const override { return "not created"; }

    void connect(NETconnection& connection, const COLstring& host, uint16_t port) override {
        setPort(connection, port);
        setHostName(connection, host);
        setState(connection, connectRequested());
        createSocket(connection);
        // Posted last: the request is tied to the handle, which exists only after createSocket,
        // and the network thread needs the host, port and state in place.
        dispatcher().requestConnect(&connection);
    }
    void listen(NETlistener& listener, uint16_t port, uint32_t localAddress) override {
        setPort(listener, port);
        setLocalAddress(listener, localAddress);
        createSocket(listener);
        // Not reached when createSocket throws, so a listener without a socket is not marked as
        // waiting for the network thread.
        setState(listener, listenRequested());
        dispatcher().requestListen(&listener);
    }
    void disconnect(NETsocket&) override {}
    void destroy(NETsocket&) override {}
    void netListen(NETlistener&) override {}
    void closeSocket(NETsocket&) override {}
};

class NETsocketStateConnectRequested : public NETsocketState {
public:
    const char* name() const override { return "connect requested"; }

    void netConnect(NETconnection& connection) override {
        const COLstring host = connection.hostName();
        const uint32_t address = PLTinetAddr(host.c_str());
        if (address == 0xFFFFFFFF) {
            // Set before the look-up starts, because other states ignore onResolve and the
            // connection would then wait for an address already delivered.
            setState(connection, resolvePending());
            dispatcher().resolveHost(&connection, host);
            // Comes after resolveHost, so a look-up that could not be started, and threw, is not
            // reported as started.
            ioMode().notifyResolveStart(connection);
            return;
        }
        setAddress(connection, address);
        connectTo(connection);
    }
};

class NETsocketStateResolvePending : public NETsocketState {
public:
    const char* name() const override { return "resolve pending"; }

    void onResolve(NETconnection& connection, uint32_t address) override {
        setAddress(connection, address);
        connectTo(connection);
        // By the time the address is reported, the state is "connect pending" and the attempt has
        // been made.
        ioMode().notifyResolved(connection, address);
    }
};

class NETsocketStateConnectPending : public NETsocketState {
public:
    const char* name() const override { return "connect pending"; }

    void fdConnect(NETconnection& connection) override {
        // Changed before the report, so a handler that reads or closes at once meets the connected
        // state.
        setState(connection, connected());
        ioMode().notifyConnected(connection);
    }
};

class NETsocketStateListenRequested : public NETsocketState {
public:
    const char* name() const override { return "listen requested"; }

    void netListen(NETlistener& listener) override {
        PLTsocketAddress address;
        address.Port = PLThtons(listener.port());
        address.Address = listener.localAddress();
        if (PLTbind(listener.handle(), address) != 0) {
            throw NETexception(&listener, NETexception::Bind, 0xFFFFFFFF);
        }
        // The backlog is the largest signed 32-bit value, which leaves the length of the queue to
        // the platform's own limit.
        if (PLTlisten(listener.handle(), 0x7FFFFFFF) != 0) {
            throw NETexception(&listener, NETexception::Listen, 0xFFFFFFFF);
        }
        // Binding to port 0 lets the platform choose a free port, which is read back here so that
        // port() tells the real one: the bytes C3 50 become 50000. When the name cannot be read,
        // the port stays 0 and listening goes on.
        if (listener.port() == 0 && PLTgetSockName(listener.handle(), &address) == 0) {
            setPort(listener, PLTntohs(address.Port));
        }
        setState(listener, listening());
        ioMode().notifyListening(listener);
    }
};

class NETsocketStateListening : public NETsocketState {
public:
    const char* name() const override { return "listening"; }

    uint32_t accept(NETlistener& listener, PLTsocketAddress* address) override {
        const uint32_t handle = PLTaccept(listener.handle(), address);
        if (handle == PLT_INVALID_SOCKET) {
            // Read straight after the failed call, before another platform call can replace the
            // error.
            const uint32_t error = NETlastError();
            // A peer that went (or broke the protocol) before it was accepted: nothing was.
            if (error == PLT_WSAEWOULDBLOCK || error == PLT_WSAECONNABORTED ||
                error == (PLT_ERRNO_BASE | EPROTO)) {
                return PLT_INVALID_SOCKET;
            }
            throw NETexception(&listener, NETexception::Accept, error);
        }
        return handle;
    }
    bool isListening() const override { return true; }
};

class NETsocketStateConnected : public NETsocketState {
public:
    const char* name() const override { return "connected"; }

    uint32_t read(NETconnection& connection, void* buffer, uint32_t size) override {
        const int got = PLTrecv(connection.handle(), buffer, size);
        if (got == PLT_SOCKET_ERROR) {
            const uint32_t error = NETlastError();
            if (error == PLT_WSAEWOULDBLOCK) {
                // The same result as for a peer that has ended its stream, so a caller cannot tell
                // the two apart by the count; the peer's end is handled in fdClose.
                return 0;
            }
            throw NETexception(&connection, NETexception::Read, error);
        }
        return static_cast<uint32_t>(got);
    }
    uint32_t netWrite(NETconnection& connection, const void* data, uint32_t size) override {
        if (size == 0) {
            return 0;
        }
        const int sent = PLTsend(connection.handle(), data, size);
        if (sent == PLT_SOCKET_ERROR) {
            const uint32_t error = NETlastError();
            if (NETisSendShortage(error)) {
                return 0; // stays queued for the next write notification
            }
            // A broken pipe or a reset too: nothing queued can reach the peer any more.
            throw NETexception(&connection, NETexception::Write, error);
        }
        // May be less than size: when 4,096 of 10,000 bytes are taken, the caller has to keep the
        // other 5,904 for a later call.
        return static_cast<uint32_t>(sent);
    }
    // Only posts the request, so the state stays "connected" until the network thread handles it.
    void close(NETsocket& socket) override { dispatcher().requestShutdown(&socket); }
    void shutdown(NETconnection& connection) override {
        // Queued output still has to leave, so the sending side stays open and finishShutdown
        // shuts it later. With nothing queued it is shut here, and the state skips straight to the
        // second closing object.
        if (connection.hasPendingOutput()) {
            setState(connection, shutdownPending());
        } else {
            if (PLTshutdown(connection.handle(), PLT_SD_SEND) != 0) {
                throw NETexception(&connection, NETexception::Shutdown, 0xFFFFFFFF);
            }
            setState(connection, sendingShut());
        }
        // Started after the state change, since "connected" ignores closeTimedOut. When the
        // shutdown call fails, the exception leaves the state "connected" and no timer set.
        startCloseTimer(connection);
    }
    void fdRead(NETconnection& connection) override { ioMode().notifyReadable(connection); }
    void fdClose(NETconnection& connection) override {
        // The peer has ended only its own sending, so this side is not shut here and can still
        // send what is queued.
        setState(connection, shutdownPending());
        startCloseTimer(connection);
        ioMode().closeReceived(connection);
    }
    bool isConnected() const override { return true; }
};

// Derives from the connected state so that reading, writing and read notifications go on while the
// connection closes. The empty close and shutdown keep a repeated close from restarting the timer.
class NETsocketStateShutdownPending : public NETsocketStateConnected {
public:
    const char* name() const override { return "shutdown pending"; }

    void close(NETsocket&) override {}
    void shutdown(NETconnection&) override {}
    void fdClose(NETconnection& connection) override { ioMode().closeReceived(connection); }
    void closeTimedOut(NETconnection& connection) override {
        // While answers are owed, the timer is no deadline but a periodic check of the
        // connection's health, and it is set again each time.
        if (waitsForAnswers(connection)) {
            // The peer's end says nothing of its health: a reset or the keep-alive's time-out does.
            const uint32_t failure = PLTconnectionFailure(connection.handle());
            if (failure != 0) {
                throw NETexception(&connection, NETexception::Close, failure);
            }
            // The shorter interval wins: with a time-out of 2,000 ms and a check interval of
            // 10,000 ms, the next check comes after 2,000 ms.
            dispatcher().setTimer(&connection,
                                  std::min(connection.closeTimeout(), NETconnection::OwedAnswersCheck));
            return;
        }
        // A peer that is still taking the answer is given the time-out again from its last byte.
        const uint32_t left = closeTimeLeft(connection);
        // With a time-out of 5,000 ms and the last byte sent 3,000 ms after the close began, the
        // timer due at 5,000 ms finds 3,000 ms left. It is set again for 8,000 ms, and the
        // connection is closed then if nothing more was sent.
        if (left != 0) {
            dispatcher().setTimer(&connection, left);
            return;
        }
        disconnect(connection);
    }
    void finishShutdown(NETconnection& connection) override {
        if (waitsForAnswers(connection)) {
            return; // sent as they come; the last one flushes the connection again
        }
        PLTshutdown(connection.handle(), PLT_SD_SEND);
        // From here on, another finishShutdown finds the object that does not shut the sending
        // side again.
        setState(connection, sendingShut());
        endOnceClosed(connection);
    }

protected:
    /// A peer that ended its stream may still wait for the answers to what it sent.
    virtual bool waitsForAnswers(NETconnection& connection) {
        // Owed answers count only once the peer has ended its stream; before that they do not hold
        // up the shutdown.
        return connection.isCloseReceived() && connection.owesAnswers();
    }
    // Called once this side has finished sending. If the peer has not closed yet, the connection
    // stays open until it does or the timer ends it.
    void endOnceClosed(NETconnection& connection) {
        if (connection.isCloseReceived()) {
            disconnect(connection);
        }
    }
};

// The sending side is shut once.
class NETsocketStateSendingShut : public NETsocketStateShutdownPending {
public:
    // With the sending side already shut, only the peer's end is left to check. As owed answers no
    // longer count either, closeTimedOut here goes by the time left alone.
    void finishShutdown(NETconnection& connection) override { endOnceClosed(connection); }

protected:
    /// Nothing more can be sent.
    bool waitsForAnswers(NETconnection&) override { return false; }
};

// Built on first use and never destroyed: a socket object that outlives the statics at exit
// still finds its state.
template <class State>
NETsocketState& single() {
    // Each State type has its own static, and the language runs its initialiser once even when
    // several threads arrive together.
    static State* const state = new State;
    return *state;
}

// Declared ahead of the classes because the connected state uses it before the class it returns is
// defined.
NETsocketState& sendingShut() { return single<NETsocketStateSendingShut>(); }

} // namespace

// These stand after the classes because single creates the object and so needs the complete type.
NETsocketState& NETsocketState::notCreated() { return single<NETsocketStateNotCreated>(); }
NETsocketState& NETsocketState::connectRequested() { return single<NETsocketStateConnectRequested>(); }
NETsocketState& NETsocketState::resolvePending() { return single<NETsocketStateResolvePending>(); }
NETsocketState& NETsocketState::connectPending() { return single<NETsocketStateConnectPending>(); }
NETsocketState& NETsocketState::listenRequested() { return single<NETsocketStateListenRequested>(); }
NETsocketState& NETsocketState::listening() { return single<NETsocketStateListening>(); }
NETsocketState& NETsocketState::connected() { return single<NETsocketStateConnected>(); }
NETsocketState& NETsocketState::shutdownPending() { return single<NETsocketStateShutdownPending>(); }
