// NETioMode.h - how the network thread's reports reach the socket objects' handlers.
//
// The socket states hand every report meant for a user's handler (readable data, a peer's close,
// an accepted connection, ...) to the network thread's I/O mode (NETsocketDispatcher::ioMode),
// which calls the handler. NETioModeDirect calls it at once, on the network thread.
#pragma once

#include <cstdint>

class NETconnection;
class NETlistener;
class NETsocket;

class NETioMode {
public:
    virtual ~NETioMode() = default;

    /// The peer of the connection has closed: its remaining data is handed to onReadable, then
    /// what is queued is sent. The caller holds the connection's lock.
    virtual void closeReceived(NETconnection& connection) = 0;
    /// Reads up to size bytes of the connection into the buffer and returns the count. The caller
    /// holds the connection's lock.
    virtual uint32_t read(NETconnection& connection, void* buffer, uint32_t size) = 0;
    /// The listener listens: its onListening.
    virtual void notifyListening(NETlistener& listener) = 0;
    /// Data waits on the connection: its onReadable.
    virtual void notifyReadable(NETconnection& connection) = 0;
    /// The socket is to be closed: its onSocketClosed, which closes it and runs its onDisconnect.
    virtual void notifyClosed(NETsocket& socket) = 0;
    /// An error was queued for the socket: its dispatchException, which reports it to onError.
    virtual void notifyException(NETsocket& socket) = 0;
    /// The connection's host name was found to have the address: its onResolved.
    virtual void notifyResolved(NETconnection& connection, uint32_t address) = 0;
    /// The connection's host name is being looked up: its onResolveStart.
    virtual void notifyResolveStart(NETconnection& connection) = 0;
    /// The listener accepted the connection: its onAccept.
    virtual void notifyAccepted(NETlistener& listener, NETconnection& connection) = 0;
    /// The connection is made: its onConnect, called without the connection's lock.
    virtual void notifyConnected(NETconnection& connection) = 0;

    /// Called when the network thread starts, on the starting thread. Does nothing here.
    virtual void create() {}
    /// Called when the network thread is asked to stop. Does nothing here.
    virtual void destroy() {}
};
