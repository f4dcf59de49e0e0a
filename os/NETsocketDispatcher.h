// NETsocketDispatcher.h - the network thread: it owns every socket's notifications and requests.
//
// One process-wide thread runs the message loop of three hidden windows: the connection window
// takes the notifications of connection sockets and the connect, write and shutdown requests, the
// listener window those of listening sockets and the listen requests, and the resolver window the
// ends of host look-ups. Socket notifications come as message 1074 in the same loop as the
// requests, in the order in which they arrived. The thread runs only while socket objects exist:
// the first NETsocket starts it and the last one stops it.
//
// Errors met while handling a notification or a request never leave the loop: they become
// NETexception objects and go to the socket they name (NETsocket::queueException), or to the
// installed NETexceptionHandler when they name none.
//
// Locks: the dispatcher's lock guards the socket count and the socket table. A thread that holds
// a socket's lock may take it; a thread that holds it takes no socket's lock.
#pragma once

#include "COLsingleton.h"
#include "MTthreadImpl.h"

#include <cstdint>
#include <memory>

class COLcriticalSection;
class COLstring;
class NETexception;
class NETexceptionHandler;
class NETioMode;
class NETsocket;

class NETsocketDispatcher : public MTthreadImpl {
public:
    /// Window messages of the network thread; each carries the socket's handle as first word.
    enum EMessage : uint32_t {
        /// A socket's network event: second word event | error << 16 (PLTsocket.h).
        SocketNotification = 1074,
        ConnectRequest = 1075,
        /// The end of a host look-up: first word the look-up's task, second word as PLThost.h says.
        LookupDone = 1076,
        WriteRequest = 1077,
        ShutdownRequest = 1078,
        ListenRequest = 1079,
    };

    /// The dispatcher, built on first use; the thread does not run until a socket object exists.
    /// Throws "Singleton Accessed after destruction" once it has been destroyed at exit.
    static NETsocketDispatcher& instance();

    /// Counts a new socket object (every NETsocket constructor calls it). For the first one it
    /// starts the thread, and returns once the thread's windows exist; another thread counting a
    /// socket meanwhile waits for that too. Throws what start throws, and then counts nothing.
    void addSocket();
    /// Counts a socket object off (its destructor calls it); the last one stops the thread.
    void removeSocket();

    /// Calls the I/O mode's create, waits until a previous run of the thread has ended, starts the
    /// thread and waits until its windows exist. When the thread cannot start its windows or the socket
    /// layer, the error is thrown here once the thread has ended. Throws "Thread is ALREADY started!"
    /// (0x80000500) while the thread runs its loop.
    void start() override;
    /// Calls the I/O mode's destroy and asks the thread to end. Another thread waits up to 1,500 ms for the
    /// end; the network thread itself only asks. The thread ends only while no socket object exists: a socket
    /// object made meanwhile keeps it running.
    void stop() override;

    /// Enters the socket's handle in the table and has its connection events (read, write,
    /// connect, close) reported to the connection window. Throws NETexception (socket, select,
    /// the error) when they cannot be.
    void registerConnection(NETsocket* socket);
    /// The same for a listening socket, with its accept events and the listener window.
    void registerListener(NETsocket* socket);
    /// When the socket's handle is in the table: closes it, takes it out of the table (also when
    /// closing failed) and clears the socket's handle; a failure to close then throws NETexception
    /// (socket, close, the error). A handle not in the table is left alone.
    void unregisterSocket(NETsocket* socket);
    /// The socket object of the handle, or null.
    NETsocket* findSocket(uint32_t handle);

    /// Has the network thread call the socket's netConnect. Any thread; returns at once. A request
    /// made while the thread does not run is dropped, and so is one that finds the socket closed,
    /// or given another handle, by the time it is handled: the network thread makes each call of a
    /// socket under the socket's lock, and only while the socket has the handle the call was for.
    void requestConnect(NETsocket* socket);
    /// Has the network thread call the socket's flushOutput, as requestConnect does.
    void requestWrite(NETsocket* socket);
    /// Has the network thread call the socket's netShutdown, as requestConnect does.
    void requestShutdown(NETsocket* socket);
    /// Has the network thread call the listening socket's netListen, as requestConnect does.
    void requestListen(NETsocket* socket);

    /// Has the network thread call the socket's onTimer once the milliseconds have passed (one
    /// platform timer of the socket's window, named by its handle; setting it again replaces the
    /// deadline). Any thread. Dropped, as requestConnect says, when the socket has closed or has
    /// another handle by then. Throws NETexception (socket, select, the error) when it cannot be set.
    void setTimer(NETsocket* socket, uint32_t milliseconds);
    /// Stops the accept reports of the listening socket until its next registerListener, which
    /// reports a connection that waited meanwhile at once. Throws as registerListener does.
    void pauseListener(NETsocket* socket);

    /// Starts looking the host name up for the socket. The look-up holds a usage reference on the
    /// socket until its end has been handled on the network thread: there, while the socket still
    /// has the handle it had when the look-up began, the address goes to the socket's onResolve, or
    /// the failure, NETexception (socket, name lookup, the error), to its queueException. Throws NETexception
    /// (socket, name lookup, the error) when the look-up cannot be started.
    void resolveHost(NETsocket* socket, const COLstring& hostName);

    /// How the states' reports reach the sockets' handlers: NETioModeDirect.
    NETioMode& ioMode();

    /// Installs the handler told of errors that name no socket (null: none; such errors are then
    /// dropped). Not owned.
    void setExceptionHandler(NETexceptionHandler* handler);
    /// Routes an error: to the queueException of the socket it names, otherwise to the installed
    /// handler, otherwise nowhere.
    static void handleException(NETexception& exception);

    /// The dispatcher's lock.
    COLcriticalSection& lock();
    /// Whether the calling thread is the network thread.
    bool isNetworkThread() const;

protected:
    void run() override;

private:
    friend class COLsingleton<NETsocketDispatcher>;

    NETsocketDispatcher();
    /// Stops the thread when it still runs, and waits for it.
    ~NETsocketDispatcher() override;

    void registerSocket(NETsocket* socket, uint32_t window, uint32_t events);
    void post(uint32_t window, uint32_t message, NETsocket* socket);
    void freeLookups();

    uint32_t onConnectionMessage(uint32_t message, uint32_t word1, uint32_t word2);
    uint32_t onListenerMessage(uint32_t message, uint32_t word1, uint32_t word2);
    uint32_t onResolverMessage(uint32_t message, uint32_t word1, uint32_t word2);

    class Window;
    struct LookupRequest;
    struct Member;
    std::unique_ptr<Member> pMember;
};
