// NETioModeDirect.cpp - the I/O mode that calls the handlers at once, on the reporting thread.
#include "NETioModeDirect.h"

#include "COLtempUnlock.h"
#include "NETconnection.h"
#include "NETlistener.h"
#include "NETsocketState.h"

void NETioModeDirect::closeReceived(NETconnection& connection) {
    connection.setCloseReceived(true);
    // A handler that reads nothing, or reads less than it asked for, has taken the last data.
    do {
        connection.setLastReadFull(false);
        connection.onReadable();
    } while (connection.isLastReadFull());
    connection.flushOutput();
}

uint32_t NETioModeDirect::read(NETconnection& connection, void* buffer, uint32_t size) {
    const uint32_t got = connection.receive(buffer, size);
    connection.setLastReadFull(size != 0 && got == size);
    return got;
}

void NETioModeDirect::notifyListening(NETlistener& listener) { listener.onListening(); }

void NETioModeDirect::notifyReadable(NETconnection& connection) { connection.onReadable(); }

void NETioModeDirect::notifyClosed(NETsocket& socket) { socket.onSocketClosed(); }

void NETioModeDirect::notifyException(NETsocket& socket) { socket.dispatchException(); }

void NETioModeDirect::notifyResolved(NETconnection& connection, uint32_t address) {
    connection.onResolved(address);
}

void NETioModeDirect::notifyResolveStart(NETconnection& connection) { connection.onResolveStart(); }

void NETioModeDirect::notifyAccepted(NETlistener& listener, NETconnection& connection) {
    listener.onAccept(&connection);
}

void NETioModeDirect::notifyConnected(NETconnection& connection) {
    COLtempUnlock unlocked(connection.lock());
    connection.onConnect();
}
