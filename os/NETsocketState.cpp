// NETsocketState.cpp - what each operation of a socket does when its state does not say otherwise.
#include "NETsocketState.h"

#include "COLostream.h"
#include "NETconnection.h"
#include "NETexception.h"
#include "NETioMode.h"
#include "NETlistener.h"
#include "NETsocket.h"
#include "NETsocketDispatcher.h"

#include "PLTsocket.h"

// Gives each operation the behaviour a state inherits when it does not override it. A socket calls
// its state with itself as argument; the default then throws through reject, does nothing where a
// late or repeated call is harmless, or passes the socket to the I/O mode as closed. The static
// functions further down are the route by which the states change a socket, so the state classes
// themselves need no direct call to its setters.
NETsocketState::~NETsocketState() = default;

// name() is virtual, so the text carries the name of the state that refused, although the function
// lives in the base. It does not return, which is why the defaults with a result need no return
// statement.
void NETsocketState::reject(NETsocket& socket, const char* word) const {
    COLstring text;
    {
        // The stream ends with this block, before the text is used, so the message is complete
        // however the stream buffers.
        COLostream stream(text);
        stream << "In state:" << name() << " cannot " << word;
    }
    throw NETexception(&socket, text, COL_ERROR_GENERAL);
}

void NETsocketState::connect(NETconnection& connection, const COLstring&, uint16_t) {
    reject(connection, "connect");
}

void NETsocketState::listen(NETlistener& listener, uint16_t, uint32_t) { reject(listener, "listen"); }

uint32_t NETsocketState::read(NETconnection& connection, void*, uint32_t) { reject(connection, "read"); }

// Goes through the virtual disconnect, so a state that overrides only disconnect changes close as
// well.
void NETsocketState::close(NETsocket& socket) { disconnect(socket); }

void NETsocketState::disconnect(NETsocket& socket) {
    NETsocketDispatcher::instance().ioMode().notifyClosed(socket);
}

// Does not go through disconnect: a state that must stay silent here has to override both.
void NETsocketState::destroy(NETsocket& socket) {
    NETsocketDispatcher::instance().ioMode().notifyClosed(socket);
}

void NETsocketState::netConnect(NETconnection& connection) { reject(connection, "netConnect"); }

uint32_t NETsocketState::netWrite(NETconnection& connection, const void*, uint32_t) {
    reject(connection, "netWrite");
}

void NETsocketState::netListen(NETlistener& listener) { reject(listener, "listen"); }

// Silent, because a look-up can end after the connection has left the state that waited for it.
void NETsocketState::onResolve(NETconnection&, uint32_t) {}

void NETsocketState::shutdown(NETconnection&) {}

void NETsocketState::fdConnect(NETconnection& connection) { reject(connection, "connect"); }

void NETsocketState::fdRead(NETconnection& connection) { reject(connection, "fdRead"); }

void NETsocketState::fdClose(NETconnection& connection) { reject(connection, "fdClose"); }

void NETsocketState::finishShutdown(NETconnection&) {}

void NETsocketState::closeTimedOut(NETconnection&) {}

uint32_t NETsocketState::accept(NETlistener& listener, PLTsocketAddress*) { reject(listener, "accept"); }

void NETsocketState::closeSocket(NETsocket& socket) {
    if (socket.handle() != PLT_INVALID_SOCKET) {
        try {
            socket.closeSocket();
        } catch (...) {
            // A failed close must not leave the old state behind, since only "not created" accepts
            // a new connect or listen.
            setState(socket, notCreated());
            throw;
        }
    }
    setState(socket, notCreated());
}

bool NETsocketState::isConnected() const { return false; }

bool NETsocketState::isListening() const { return false; }

void NETsocketState::setState(NETsocket& socket, NETsocketState& state) { socket.setState(state); }

void NETsocketState::setHostName(NETconnection& connection, const COLstring& host) {
    connection.setHostName(host);
}

void NETsocketState::setPort(NETconnection& connection, uint16_t port) { connection.setPort(port); }

void NETsocketState::setAddress(NETconnection& connection, uint32_t address) {
    connection.setAddress(address);
}

void NETsocketState::setPort(NETlistener& listener, uint16_t port) { listener.setPort(port); }

void NETsocketState::setLocalAddress(NETlistener& listener, uint32_t address) {
    listener.setLocalAddress(address);
}

void NETsocketState::createSocket(NETsocket& socket) { socket.createSocket(); }

void NETsocketState::startCloseTimer(NETconnection& connection) {
    // Comes before the timer, because the time left is counted from this start when the timer is
    // due.
    connection.startClosing();
    NETsocketDispatcher::instance().setTimer(&connection, connection.closeTimeout());
}

uint32_t NETsocketState::closeTimeLeft(NETconnection& connection) { return connection.closeTimeLeft(); }

void NETsocketState::connectTo(NETconnection& connection) {
    PLTsocketAddress address;
    // Only the port needs converting, as the address is already in network order. Port 80 is
    // 0x0050 and becomes 0x5000 on a little-endian machine.
    address.Port = PLThtons(connection.port());
    address.Address = connection.address();
    // Set before the attempt starts, so that its notification finds the state whose fdConnect does
    // not reject.
    setState(connection, connectPending());
    // On a selected socket the attempt always reports "would block"; its outcome comes as the
    // connect notification.
    PLTconnect(connection.handle(), address);
}
