// NETlistener.h - a listening TCP socket that builds a connection object for each peer it accepts.
//
//   class Server : public NETlistener {
//       NETconnection* createConnection(uint32_t handle) override { return new Session(this, handle); }
//   };
//   server.listen(2575);                          // every interface
//   server.listen(8080, NEThostToAddress("127.0.0.1"));   // loopback only
//
// listen returns at once; the network thread binds and listens, then calls onListening, or
// reports the failure to onError and closes the listener. When the system has no descriptor or
// memory left for a peer, the listener stays open: it reports the failure once to onError as a
// warning (NETexception::isWarning) and tries again every AcceptPause milliseconds, while the peer
// waits in the backlog. For each peer it accepts it calls
// createConnection, in which the derived class builds its connection with the
// NETconnection (owner, handle) constructor, keeps it in its list of accepted connections and
// calls onAccept. An accepted connection that closes calls onConnectionClose and deletes itself.
//
// The listener's handlers run on the network thread with its lock held; onConnectionClose runs on
// the thread that closed the connection, with the listener's lock held. A thread that holds both
// locks takes the listener's first.
// The destructor closes the accepted connections it still owns (their onDisconnect runs, but no
// onConnectionClose: the derived part is gone by then). A derived class whose handlers use its own
// members calls close and disconnectConnections first in its destructor, so that no connection
// calls back while those members go: disconnectConnections returns only once no handler of the
// connections it lets go still runs on another thread (one of the calling thread is not waited
// for), and it holds no lock while it waits.
#pragma once

#include "NETsocket.h"

#include <cstdint>
#include <functional>
#include <memory>

class NETconnection;

class NETlistener : public NETsocket {
public:
    /// The local address that stands for every interface.
    static constexpr uint32_t AnyAddress = 0;
    /// How long accepting pauses, in milliseconds, after the system had no descriptor or memory
    /// for a peer.
    static constexpr uint32_t AcceptPause = 100;

    /// Not listening.
    NETlistener();
    /// Closes the listening socket and waits until no handler of the network thread uses it,
    /// then closes and releases the accepted connections it still owns.
    ~NETlistener() override;

    /// Starts listening on the port of the local IPv4 address (network order; AnyAddress for
    /// every interface) and returns at once. Port 0 lets the system choose one; port tells it once
    /// the listener listens. Throws NETexception ("In state:listening cannot listen") unless the
    /// listener is closed, or when no socket can be made.
    virtual void listen(uint16_t port, uint32_t localAddress = AnyAddress);
    /// Closes the listening socket at once; onDisconnect runs on this thread. The accepted
    /// connections stay open.
    void close() override;

    /// The port listened on (once listening, the one the system chose for port 0).
    uint16_t port();
    void setPort(uint16_t port);
    /// The local address listened on; AnyAddress for every interface.
    uint32_t localAddress();
    /// The number of accepted connections not yet closed.
    uint32_t connectionCount();
    /// Calls visit with each accepted connection not yet closed, oldest first, lock held; visit
    /// must not close one.
    void forEachConnection(const std::function<void(NETconnection&)>& visit);
    /// The peer's IPv4 address (network order) of the handle that createConnection is called
    /// for; during that call only. Lock held.
    uint32_t acceptingAddress();
    /// Whether the listener listens.
    bool isListening();

    /// Builds the connection object for an accepted handle, normally with the NETconnection
    /// (owner, handle) constructor. Network thread, lock held. A null result closes the handle.
    virtual NETconnection* createConnection(uint32_t handle) = 0;
    /// A peer was accepted (network thread, lock held). Does nothing here.
    virtual void onAccept(NETconnection* connection);
    /// An accepted connection has been closed; it is released right after (on the thread that
    /// closed it, with the listener's lock held). Does nothing here.
    virtual void onConnectionClose(NETconnection* connection);
    /// The listener listens (network thread, lock held). Does nothing here.
    virtual void onListening();

    /// Accepts one waiting peer, builds its connection (createConnection), keeps it with the peer's
    /// address and reports it to onAccept. Network thread, lock held. When the system has no
    /// descriptor or memory for it, pauses accepting (AcceptPause) instead.
    void onAcceptable() override;
    /// The pause of accepting is over: accept reports are asked for again.
    void onTimer() override;
    /// Told by an accepted connection that it has closed: calls onConnectionClose, releases the
    /// connection and forgets it. A connection it does not hold is ignored.
    virtual void onConnectionClosed(NETconnection* connection);

    /// "Listening socket on port <port> (<count> connections)" and a newline.
    void description(COLostream& stream) override;

    /// Queues the error, reports it to onError and closes the listening socket.
    void queueException(const NETexception& error) override;
    void registerSocket() override;
    void closeSocket() override;
    void netListen() override;

protected:
    void setLocalAddress(uint32_t address);
    /// Closes every accepted connection at once (each one's onDisconnect runs on this thread, unless
    /// another thread is closing it already), waits until no other thread runs a handler of it,
    /// reports it to onConnectionClose and releases it; returns once no closing connection still
    /// calls this object. Called without the listener's lock.
    void disconnectConnections();

private:
    friend class NETconnection;
    friend class NETsocketState;

    /// An accepted connection is about to call onConnectionClosed; the destructor waits for the
    /// end of such calls.
    void beginClosedCall();
    void endClosedCall();
    /// Takes each accepted connection out of the list, closes it, waits for its handlers on other
    /// threads and releases it (reporting it to onConnectionClose when asked), then waits for the
    /// calls of onConnectionClosed under way.
    void closeAcceptedConnections(bool report);
    /// Stops accepting for AcceptPause after the failure; reports it as a warning unless the
    /// shortage has been reported since the last peer accepted.
    void pauseAccepting(const NETexception& error);

    struct Member;
    std::unique_ptr<Member> pMember;
};
