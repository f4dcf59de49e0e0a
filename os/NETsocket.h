// NETsocket.h - the base of every socket object: its handle, its lock and its use by the network thread.
//
// Every socket object counts itself with the network thread (NETsocketDispatcher), which the first
// one starts and the last one stops. The network thread calls the object's network operations
// below for the notifications of its handle and for the requests made of it, holding a usage
// reference meanwhile; the destructor waits until no such call is left.
//
// A class derived from it closes its socket first thing in its destructor (so the network thread
// finds the handle no more) and then calls waitUntilUnused, before any of its own members go: a
// handler still running on the network thread may be using them.
#pragma once

#include <cstdint>
#include <memory>

class COLcriticalSection;
class COLostream;
class NETexception;

class NETsocket {
public:
    /// No handle. Counts the object with the network thread, which starts it for the first socket
    /// object; throws what starting it throws (and then counts nothing).
    NETsocket();
    /// Waits until no handler of the network thread uses the object, then counts it off, which stops
    /// the network thread for the last socket object.
    virtual ~NETsocket();

    NETsocket(const NETsocket&) = delete;
    NETsocket& operator=(const NETsocket&) = delete;

    /// The socket's handle; 0xFFFFFFFF (PLT_INVALID_SOCKET) while it has none.
    uint32_t handle() const;
    /// The socket's own lock, recursive. A thread that holds it may take the network thread's lock
    /// (NETsocketDispatcher::lock), never the reverse.
    COLcriticalSection& lock();

    /// Marks the object used by a handler of the network thread. Needs no lock.
    void addUsage();
    /// Ends one use; the last one lets a waiting destructor go on. Needs no lock.
    void releaseUsage();

    /// Told of an error of the socket.
    virtual void onError(const NETexception& error) = 0;
    /// Writes a one-line description of the socket, with its newline.
    virtual void description(COLostream& stream) = 0;
    /// Takes an error met on the network thread for this socket: reports it (onError) and closes
    /// the socket.
    virtual void queueException(const NETexception& error) = 0;

    /// Registers the handle with the network thread (NETsocketDispatcher::registerConnection or
    /// registerListener).
    virtual void registerSocket() = 0;
    /// Closes the handle and takes it out of the network thread's table
    /// (NETsocketDispatcher::unregisterSocket).
    virtual void closeSocket() = 0;
    /// Takes the handle of a socket made elsewhere (an accepted connection) and registers it.
    virtual void attachSocket(uint32_t handle);
    /// Under the lock, makes a new TCP socket and registers it. Throws NETexception (this, create,
    /// the last socket error) when no socket can be made.
    virtual void createSocket();

    // The network thread's work for the socket. Each runs on the network thread while it holds a
    // usage reference on the object, and does nothing here. The network thread holds the socket's
    // lock for every one of them but flushOutput.

    /// Data waits to be read (FD_READ).
    virtual void fdRead();
    /// The connection attempt has succeeded (FD_CONNECT without an error).
    virtual void fdConnect();
    /// The peer has closed the connection (FD_CLOSE without an error).
    virtual void fdClose();
    /// Sends what is queued: the socket has room again (FD_WRITE) or bytes were written
    /// (NETsocketDispatcher::requestWrite).
    virtual void flushOutput();
    /// Connects, as NETsocketDispatcher::requestConnect asked.
    virtual void netConnect();
    /// Shuts the connection down, as NETsocketDispatcher::requestShutdown asked.
    virtual void netShutdown();
    /// Starts listening, as NETsocketDispatcher::requestListen asked.
    virtual void netListen();
    /// A connection waits to be accepted (FD_ACCEPT of a listening socket).
    virtual void onAcceptable();
    /// The host look-up of NETsocketDispatcher::resolveHost found the IPv4 address (network order).
    virtual void onResolve(uint32_t address);

protected:
    /// Waits, without a time limit, until no handler of the network thread uses the object; from
    /// then on the object waits for none again. The destructor calls it; a derived destructor calls
    /// it first, once it has closed the socket.
    void waitUntilUnused();

private:
    friend class NETsocketDispatcher;
    /// Forgets the handle once the network thread has closed it.
    void clearHandle();

    struct Member;
    std::unique_ptr<Member> pMember;
};
