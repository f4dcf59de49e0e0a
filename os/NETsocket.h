// NETsocket.h - the base of every socket object: its handle, its lock, its state and its use by the
// network thread.
//
// Every socket object counts itself with the network thread (NETsocketDispatcher), which the first
// one starts and the last one stops. Each operation goes through the socket's current state
// (NETsocketState). The network thread calls the object's network operations below for the
// notifications of its handle and for the requests made of it, under the socket's lock and holding
// a usage reference meanwhile; the destructor waits until no such call is left.
//
// A class derived from it closes its socket first thing in its destructor (so the network thread
// finds the handle no more) and then calls waitUntilUnused, before any of its own members go: a
// handler still running on the network thread may be using them.
//
// An object handed to releaseSocket deletes itself once no handler uses it; accepted connections
// end this way. Whoever lets an object go while it may still be calling back waits first with
// waitForOtherHandlers, so that no handler of another thread still runs once it goes on.
#pragma once

#include <cstdint>
#include <memory>

class COLcriticalSection;
class COLostream;
class NETexception;
class NETsocketState;

class NETsocket {
public:
    /// No handle, state "not created". Counts the object with the network thread, which starts it
    /// for the first socket object; throws what starting it throws (and then counts nothing).
    NETsocket();
    /// Unless the object was released: waits until no handler of the network thread uses it,
    /// then counts it off, which stops the network thread for the last socket object.
    virtual ~NETsocket();

    NETsocket(const NETsocket&) = delete;
    NETsocket& operator=(const NETsocket&) = delete;

    /// The socket's handle; 0xFFFFFFFF (PLT_INVALID_SOCKET) while it has none.
    uint32_t handle() const;
    /// The socket's own lock, recursive. A thread that holds it may take the network thread's lock
    /// (NETsocketDispatcher::lock), never the reverse.
    COLcriticalSection& lock();
    /// The current state.
    NETsocketState& state() const;

    /// Marks the object used by a handler of the network thread. Needs no lock.
    void addUsage();
    /// Ends one use. The last one lets a waiting destructor go on, or deletes a released object.
    /// Needs no lock.
    void releaseUsage();
    /// Marks the calling thread as running a handler of the object until leaveHandler; the thread
    /// holds a usage reference meanwhile. Needs no lock; the lock it takes is taken with no other.
    void enterHandler();
    void leaveHandler();
    /// Waits until no thread but the calling one runs a handler of the object (enterHandler): a
    /// handler of the calling thread itself is never waited for. The caller keeps the object alive
    /// and holds no lock that such a handler may take (the socket's lock or its owner's).
    void waitForOtherHandlers();

    /// Ends the socket as its kind does (a connection gracefully, a listener at once).
    virtual void close() = 0;
    /// Told of an error of the socket; on the network thread, with the socket's lock held. The
    /// socket is closed right after.
    virtual void onError(const NETexception& error) = 0;
    /// Called once the socket has been closed, on the thread that closed it, without the socket's
    /// lock. Does nothing here.
    virtual void onDisconnect();
    /// Writes a one-line description of the socket, with its newline.
    virtual void description(COLostream& stream) = 0;

    /// Closes the socket and hands the object over to itself: it deletes itself at once when no
    /// handler of the network thread uses it, else when the last one is done, and is counted off
    /// the network thread. The caller must not touch the object afterwards.
    virtual void releaseSocket();
    /// Closes the socket through the state (the state becomes "not created"), then calls
    /// onDisconnect with the socket's lock wholly released.
    virtual void onSocketClosed();
    /// Takes the most recently queued error out of the queue and reports it to onError, under
    /// the socket's lock. Nothing when none is queued.
    virtual void dispatchException();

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
    /// the last socket error) when no socket can be made; when it cannot be registered, it is
    /// closed again and the error is thrown.
    virtual void createSocket();

    // The network thread's work for the socket. Each runs on the network thread while it holds a
    // usage reference on the object and the socket's lock, and only while the socket still has the
    // handle the work was meant for. They do nothing here; the socket classes hand them to the state.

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
    /// The timer set with NETsocketDispatcher::setTimer for the socket is due.
    virtual void onTimer();

protected:
    /// Under the lock, changes the state.
    void setState(NETsocketState& state);
    /// Under the lock, queues a copy of the error for dispatchException.
    void pushException(const NETexception& error);
    /// Waits, without a time limit, until no handler of the network thread uses the object; from
    /// then on the object waits for none again. The destructor calls it; a derived destructor calls
    /// it first, once it has closed the socket.
    void waitUntilUnused();

private:
    friend class NETsocketDispatcher;
    friend class NETsocketState;
    /// Forgets the handle once the network thread has closed it.
    void clearHandle();
    /// Under the lock, takes the handle and registers it; closes it again when that fails.
    void adoptHandle(uint32_t handle);

    struct Member;
    std::unique_ptr<Member> pMember;
};
