// NETsocketState.h - what each operation of a socket does in the state the socket is in.
//
// Every socket object points at one of eight shared, stateless state objects, and forwards each
// of its operations to it with itself as argument: the user's calls (connect, listen, read,
// close, disconnect) and the network thread's work (netConnect, fdRead, ...). The state does the
// operation, moves the socket to another state, or rejects it:
//
//   In state:listening cannot connect
//
// is the NETexception (socket, text, 0x80000100) thrown by connect on a listening socket.
//
// States hold no data and take no lock; their callers hold the socket's lock.
#pragma once

#include "COLstring.h"

#include <cstdint>

class NETconnection;
class NETlistener;
class NETsocket;
struct PLTsocketAddress;

class NETsocketState {
public:
    virtual ~NETsocketState();

    /// "not created": no handle. Where every socket starts and ends.
    static NETsocketState& notCreated();
    /// "connect requested": the network thread is asked to connect.
    static NETsocketState& connectRequested();
    /// "resolve pending": the host name is being looked up.
    static NETsocketState& resolvePending();
    /// "connect pending": the connection attempt is under way.
    static NETsocketState& connectPending();
    /// "listen requested": the network thread is asked to listen.
    static NETsocketState& listenRequested();
    /// "listening".
    static NETsocketState& listening();
    /// "connected".
    static NETsocketState& connected();
    /// "shutdown pending": the connection is ending gracefully; it sends what is queued, then
    /// shuts sending down, and closes once the peer has closed too.
    static NETsocketState& shutdownPending();

    /// The state's name ("not created", "connected", ...).
    virtual const char* name() const = 0;

    // The user's operations, on the caller's thread.

    /// Starts connecting to the host (a name or a dotted address) on the port. Rejected ("connect")
    /// unless not created.
    virtual void connect(NETconnection& connection, const COLstring& host, uint16_t port);
    /// Starts listening on the port of the local address (network order; 0 for every interface).
    /// Rejected ("listen") unless not created.
    virtual void listen(NETlistener& listener, uint16_t port, uint32_t localAddress);
    /// Receives once into the buffer and returns the count, 0 when the peer has closed or nothing
    /// waits. Rejected ("read") unless connected.
    virtual uint32_t read(NETconnection& connection, void* buffer, uint32_t size);
    /// Ends the socket: gracefully when connected, at once otherwise (disconnect).
    virtual void close(NETsocket& socket);
    /// Closes the socket at once; its onDisconnect follows on this thread. Nothing when not created.
    virtual void disconnect(NETsocket& socket);
    /// As disconnect; used for listeners.
    virtual void destroy(NETsocket& socket);

    // The network thread's work.

    /// Connects, or starts looking the host name up first. Rejected ("netConnect") unless connect
    /// requested.
    virtual void netConnect(NETconnection& connection);
    /// Sends once and returns the count sent; 0 when the socket has no room now. Rejected
    /// ("netWrite") unless connected.
    virtual uint32_t netWrite(NETconnection& connection, const void* data, uint32_t size);
    /// Binds and listens. Rejected ("listen") unless listen requested.
    virtual void netListen(NETlistener& listener);
    /// The host's address (network order) has been found. Ignored unless resolve pending.
    virtual void onResolve(NETconnection& connection, uint32_t address);
    /// The graceful close asked for by close. Ignored unless connected.
    virtual void shutdown(NETconnection& connection);
    /// The connection attempt succeeded. Rejected ("connect") unless connect pending.
    virtual void fdConnect(NETconnection& connection);
    /// Data waits. Rejected ("fdRead") unless connected.
    virtual void fdRead(NETconnection& connection);
    /// The peer has closed. Rejected ("fdClose") unless connected.
    virtual void fdClose(NETconnection& connection);
    /// Everything queued has been sent. Ignored unless shutdown pending.
    virtual void finishShutdown(NETconnection& connection);
    /// The graceful close's timer is due: closes at once when nothing has left for the
    /// connection's close time-out (counted from the close's start or the last byte sent,
    /// whichever is later), else waits for the rest of it. Ignored unless shutdown pending.
    virtual void closeTimedOut(NETconnection& connection);
    /// Accepts a waiting connection and returns its handle; the peer's address goes to *address.
    /// PLT_INVALID_SOCKET when none waits after all. Rejected ("accept") unless listening.
    virtual uint32_t accept(NETlistener& listener, PLTsocketAddress* address);
    /// Closes the handle, when there is one, and takes it out of the network thread's table; the
    /// state becomes "not created", also when closing fails (the error is thrown after).
    virtual void closeSocket(NETsocket& socket);

    /// True for "connected" and "shutdown pending".
    virtual bool isConnected() const;
    /// True for "listening".
    virtual bool isListening() const;

protected:
    NETsocketState() = default;
    NETsocketState(const NETsocketState&) = delete;
    NETsocketState& operator=(const NETsocketState&) = delete;

    /// Throws NETexception (socket, "In state:<name> cannot <word>", 0x80000100).
    [[noreturn]] void reject(NETsocket& socket, const char* word) const;

    // What the states may change of a socket.
    static void setState(NETsocket& socket, NETsocketState& state);
    static void setHostName(NETconnection& connection, const COLstring& host);
    static void setPort(NETconnection& connection, uint16_t port);
    static void setAddress(NETconnection& connection, uint32_t address);
    static void setPort(NETlistener& listener, uint16_t port);
    static void setLocalAddress(NETlistener& listener, uint32_t address);
    static void createSocket(NETsocket& socket);
    /// Has the graceful close that starts now end at once after the connection's close time-out.
    static void startCloseTimer(NETconnection& connection);
    /// Milliseconds left until the graceful close times out (NETconnection::closeTimeLeft).
    static uint32_t closeTimeLeft(NETconnection& connection);
    /// Sets "connect pending" and starts connecting to the connection's address and port; the
    /// outcome arrives as the connect notification.
    static void connectTo(NETconnection& connection);
};
