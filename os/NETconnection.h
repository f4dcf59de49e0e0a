// NETconnection.h - a TCP connection on the network thread; writing to it queues bytes to send.
//
//   class Peer : public NETconnection {
//       void onConnect() override { write("hello", 5); }
//       void onReadable() override { char buffer[1024]; uint32_t got = read(buffer, sizeof buffer); ... }
//       void onError(const NETexception& error) override { ... }
//       void description(COLostream& stream) override { ... }
//   };
//   peer.connect("127.0.0.1", 2575);
//
// connect returns at once; the network thread connects (looking the host name up first when it
// is no dotted address) and reports to the handlers: onConnect once connected, onReadable for each
// arrival of data, onError for a failure (after which the connection is closed) and onDisconnect
// once it has been closed. write may be called from any thread: from another thread than the
// network thread, when nothing is queued, the bytes go to the socket at once, and what it does
// not take is queued and sent by the network thread. A content source (setContentSource) follows
// what was written: the network thread pulls it a piece at a time as the socket drains. close ends
// the connection gracefully (what is queued is sent first, and the connection closes once the peer
// has closed too, or at once once nothing has left for closeTimeout); disconnect closes it at once.
//
// An accepted connection is built by its listener (NETlistener::createConnection) with the
// (owner, handle) constructor, starts connected, and belongs to itself: once it has been closed,
// its listener's onConnectionClose runs and the object deletes itself when no handler uses it.
//
// startTls upgrades a connected connection to TLS as its client (for protocols such as SMTP's
// STARTTLS): from then on the bytes written are encrypted and what read gives is decrypted, while
// the network thread moves the encrypted bytes. A failed handshake or a refused certificate of
// the server reaches onError, and the connection is closed.
//
// Handlers run on the network thread with the connection's lock held, except onConnect and
// onDisconnect, which run without it (onDisconnect on the thread that closed the connection). A
// thread that waits for the peer's answer may read it itself through socketReference, holding the
// socket's reads for the wait (the LLP client does): its handlers then run on that thread.
// A class derived from it whose handlers use its own members calls disconnect and
// waitUntilUnused first in its destructor.
#pragma once

#include "COLsink.h"
#include "COLstring.h"
#include "NETsocket.h"

#include <cstdint>
#include <memory>

class COLfifoBuffer;
class NETcontentSource;
class NETlistener;
struct PLTsocketRecord;

class NETconnection : public NETsocket, public COLsink {
public:
    /// How many unsent bytes a connection holds at most, unless told otherwise.
    static constexpr uint32_t DefaultMaxPendingOutput = 64u << 20;
    /// How long a graceful close waits for the peer, in milliseconds, unless told otherwise.
    static constexpr uint32_t DefaultCloseTimeout = 30000;
    /// How often, at most, a connection that still owes answers after its peer's end looks at
    /// its health, in milliseconds (owesAnswers).
    static constexpr uint32_t OwedAnswersCheck = 5000;
    /// The most bytes of a content source that wait unsent at once.
    static constexpr uint32_t ContentPieceSize = 64u << 10;
    /// The most bytes of a content source one turn of the network thread sends; the rest goes
    /// out on a later turn, so other sockets are served meanwhile.
    static constexpr uint32_t MaxContentPerTurn = 1u << 20;

    /// An outgoing connection, not connected.
    NETconnection();
    /// A connection accepted by the owner: takes and registers the handle and starts connected.
    /// Throws what registering throws (the handle is then closed).
    NETconnection(NETlistener* owner, uint32_t handle);
    /// Closes the connection at once (running this class's onDisconnect, which does nothing) and
    /// waits until no handler of the network thread uses it.
    ~NETconnection() override;

    /// Starts connecting to the host (a name or a dotted IPv4 address) on the port and returns at
    /// once; onConnect or onError follows on the network thread. Throws NETexception when the
    /// connection is not closed ("In state:connected cannot connect") or no socket can be made.
    virtual void connect(const COLstring& host, uint16_t port);
    /// Closes at once, without a graceful shutdown; onDisconnect runs on this thread. Nothing when
    /// the connection is closed already.
    virtual void disconnect();
    /// Ends the connection gracefully when it is connected: the network thread sends what is
    /// queued, shuts sending down and closes once the peer has closed. Otherwise as disconnect.
    void close() override;

    /// Takes the bytes to send and returns count; any thread, also from a handler. Written from
    /// another thread than the network thread to a connected connection without TLS and with
    /// nothing queued, the bytes are sent at once under the connection's lock; what the socket
    /// does not take, and what the network thread writes, is queued for the network thread. A send
    /// that fails is reported by the network thread (onError), never here. When more than
    /// maxPendingOutput bytes would be waiting, nothing more is taken (0 is returned) and the
    /// network thread reports NETexception (this, write, 10055) to onError and closes the
    /// connection. Throws only when the network thread cannot be asked to send, and then has
    /// taken nothing.
    uint32_t write(const void* data, uint32_t count) override;
    /// Has the source's bytes follow what has been written, and takes it; any thread. The network
    /// thread pulls them as the socket drains, so that at most ContentPieceSize of them wait
    /// unsent, and deletes the source once it gives no more (or the connection closes). A graceful
    /// close sends them all first. Failed precondition "no content source" while an earlier one
    /// is being sent; write then fails the same way. Throws only when the network thread cannot
    /// be asked to send, and then has not taken the source (it is deleted).
    void setContentSource(std::unique_ptr<NETcontentSource> source);
    /// The bytes of the content source pulled and not yet sent (0 without one).
    uint32_t contentBytesHeld() const;
    /// The most that contentBytesHeld has been since the connection was made.
    uint32_t peakContentBytesHeld() const;
    /// Receives once, up to size bytes, and returns the count: 0 when nothing waits or the peer
    /// has closed. Throws NETexception ("In state:not created cannot read") when not connected,
    /// or (this, read, the error) when receiving fails.
    uint32_t read(void* buffer, uint32_t size);
    /// Whether the connection is connected (also while it ends gracefully).
    bool isConnected();
    /// Has the system probe a peer that goes quiet and end the connection when it is gone
    /// (PLTkeepAlive): after idleSeconds without a segment, a probe every intervalSeconds, ended
    /// after probes unanswered ones or once data sent stays unacknowledged for
    /// userTimeoutMilliseconds; the end then reaches onError. A live peer that is merely quiet is
    /// never ended. False when the socket would not take it (it is closed).
    bool keepAlive(uint32_t idleSeconds, uint32_t intervalSeconds, uint32_t probes,
                   uint32_t userTimeoutMilliseconds);
    /// Whether written bytes wait to be sent (encrypted or not), or a content source.
    bool hasPendingOutput();

    /// Starts TLS as the client of the peer, whose certificate must chain to the system's trust
    /// store and name the host given to connect (NETtlsClient). Bytes still queued, and all that
    /// is written after, are sent encrypted once the handshake is done; bytes the peer sends from
    /// now on are decrypted before read gives them. Call it when the peer expects the handshake
    /// and nothing unread is left. Throws NETexception when the connection is not connected or
    /// already started TLS, COLerror when TLS cannot be set up.
    virtual void startTls();
    /// Whether the TLS handshake is done: what goes over the connection now is encrypted.
    bool isEncrypted();

    /// The most unsent bytes the connection takes (DefaultMaxPendingOutput at first).
    uint32_t maxPendingOutput() const;
    void setMaxPendingOutput(uint32_t bytes);
    /// How long, in milliseconds, a graceful close waits for the peer to close before it closes
    /// at once (DefaultCloseTimeout at first). Counted from the start of the close or the last
    /// byte that left, whichever came later: a peer still taking the answer is not cut, one
    /// that takes nothing for this long is.
    uint32_t closeTimeout() const;
    void setCloseTimeout(uint32_t milliseconds);

    /// The peer's IPv4 address (network order); 0xFFFFFFFF while unknown.
    uint32_t address() const;
    /// The peer's port given to connect.
    uint16_t port() const;
    /// The host given to connect.
    COLstring hostName();
    /// The listener that accepted the connection; null for an outgoing one.
    NETlistener* owner();
    /// Whether the peer's close has been seen.
    bool isCloseReceived() const;
    /// Whether the last read filled the whole buffer it was given.
    bool isLastReadFull() const;
    /// The count of bytes written and not yet sent (before TLS encrypts them).
    uint32_t queuedBytes();
    /// The bytes the write buffer holds room for: 0 until a written byte has to wait, the start
    /// size from then on, more while a larger write waits (a grown buffer is given back once it
    /// has been sent).
    uint32_t writeBufferCapacity();

    // Handlers; each does nothing here.

    /// The host name is being looked up (network thread, lock held).
    virtual void onResolveStart();
    /// The host name was found to have the address (network thread, lock held).
    virtual void onResolved(uint32_t address);
    /// The connection is made (network thread, lock released).
    virtual void onConnect();
    /// Data waits to be read with read (network thread, lock held). Once the peer has closed, it is
    /// called again as long as each call's read fills its buffer.
    virtual void onReadable();
    /// Whether the connection still owes its peer answers once the peer has ended its stream
    /// (network thread, lock held). While it does, the graceful close that the peer's end starts
    /// keeps the connection open for writing: it shuts nothing down, looks at the connection's
    /// health every closeTimeout or OwedAnswersCheck, whichever is shorter (a failure reaches
    /// onError and closes it), and finishes once
    /// the answers are sent and this gives false; whoever ends the debt has the network thread
    /// flush the connection (NETsocketDispatcher::requestWrite). False here.
    virtual bool owesAnswers();

    /// "Connection from <dotted address>" for an accepted connection, "Client connection to
    /// <host> on port <port>" for an outgoing one; then a newline.
    void description(COLostream& stream) override;

    /// Closes as NETsocket does; an accepted connection then tells its owner
    /// (NETlistener::onConnectionClosed), under its lock.
    void onSocketClosed() override;
    /// Queues the error, reports it to onError and closes the connection at once.
    void queueException(const NETexception& error) override;
    void registerSocket() override;
    void closeSocket() override;
    /// As NETsocket does; then forgets the peer's close and every queued byte.
    void attachSocket(uint32_t handle) override;
    /// As NETsocket does; then forgets the peer's close and every queued byte.
    void createSocket() override;

    void fdRead() override;
    void fdConnect() override;
    void fdClose() override;
    /// Offers every queued byte to the state's send and drops what was sent, pulling the content
    /// source while the socket takes everything (up to MaxContentPerTurn bytes, then asking for
    /// another turn); once nothing is left, the state's finishShutdown (which completes a
    /// graceful close).
    void flushOutput() override;
    void netConnect() override;
    void netShutdown() override;
    void onResolve(uint32_t address) override;
    /// The graceful close's timer is due: the state's closeTimedOut.
    void onTimer() override;

protected:
    /// The connection's socket, held by reference (PLTsocket.h) for a thread that reads the
    /// peer's answer itself while it waits; null when not connected or once TLS has started.
    /// Lock held.
    std::shared_ptr<PLTsocketRecord> socketReference();

    void setAddress(uint32_t address);
    void setPort(uint16_t port);
    void setHostName(const COLstring& host);
    void setCloseReceived(bool received);
    void setLastReadFull(bool full);

private:
    friend class NETioModeDirect;
    friend class NETlistener;
    friend class NETsocketState;

    /// For a listener that lets its connections go: forgets the owner and closes the connection
    /// (onDisconnect runs on this thread). The listener then releases it.
    void forgetOwner();
    /// Forgets the peer's close, the queued bytes, the content source, an overflow of them and
    /// the TLS session.
    void resetStream();
    /// Refills the queue from the content source up to ContentPieceSize unsent bytes. Lock held.
    void pullContent();
    /// The write buffer, made at its start size when there is none. Lock held.
    COLfifoBuffer& writeBuffer();
    /// Gives the write buffer back when it is empty and has grown past its start size. Lock held.
    void giveBackWriteBuffer();
    /// The bytes waiting to go to the socket: the queue's and, with TLS, the encrypted ones.
    /// Lock held.
    uint32_t unsentBytes();
    /// A graceful close starts now. Lock held.
    void startClosing();
    /// Milliseconds until the graceful close times out: closeTimeout after its start or the last
    /// byte that left, whichever is later; 0 once that has passed. A byte has left when the
    /// peer has taken some of what the system held at the last look. Lock held.
    uint32_t closeTimeLeft();
    /// Sends the bytes at once, as far as the socket takes them, and returns the count sent. A
    /// failure other than a full socket sends nothing and has the network thread send (and meet
    /// the failure) instead. Lock held, nothing queued.
    uint32_t sendNow(const void* data, uint32_t count);
    /// What a read takes: the decrypted bytes once TLS has started, the socket's otherwise.
    uint32_t receive(void* buffer, uint32_t size);
    /// The network thread's read of a connection with TLS: one receive from the socket into the
    /// TLS session, then onReadable while decrypted bytes wait and the handler takes some.
    void receiveEncrypted();

    struct Member;
    std::unique_ptr<Member> pMember;
};
