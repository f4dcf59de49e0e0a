// LLPclient.h - the sending side of an LLP exchange: connect, send a message, wait for its answer.
//
//   class Delivery : public LLPclient {
//       void onAcknowledgement(const COLstring& message, const COLstring& ack) override { check(ack); }
//       void onRetry(unsigned retry) override { log(retry); }
//   };
//   Delivery client;
//   client.setConnectTimeout(3000); client.setAckTimeout(10000); client.setMaxRetries(10);
//   client.connect("10.0.0.5", 2575);
//   COLstring ack;
//   client.sendMessage(message, ack);  // throws COLerror with codes 0-5 below
//
// connect and sendMessage block the calling thread. connect waits for the network thread's report;
// sendMessage reads the answer itself while it waits, in one blocking receive (the network thread
// leaves that socket's reads to it meanwhile), so the answer costs no hand-over between threads,
// and a close, a reset, or a disconnect from another thread ends the wait at once. The reads go
// back to the network thread some 20 ms after the answer unless the next message takes them
// first: a thread that sends in turn keeps them throughout and pays nothing to take them. An answer belongs to the message its MSA-2
// names: one that names an earlier message of the connection (one of the last 64 sent, by MSH-10) is a late
// answer to a resend, and is dropped and reported through onIgnoredData while the wait goes on; any other
// frame answers the message in flight. A frame that arrives while no message waits for one is dropped. One
// thread drives a client; a second thread's send while one waits fails with code 5.
//
// The sending thread writes a frame in pieces of PieceSize bytes and writes the next piece only once
// at most PieceSize bytes wait in the connection's queue, so a message of any size goes out while
// the queue stays far below the connection's cap. The acknowledgement time-out starts once the
// socket has taken the frame's last byte. While a frame goes out, a peer that takes none of it
// for the acknowledgement time-out ends the connection (code 6).
//
// Error codes of the COLerror objects thrown:
//   0 "Cannot send message because client is not connected."
//   1 "An error occurred while attempting to connect:", a newline, the connection error
//   2 "Timed out attempting to connect."
//   3 "The connection was lost."
//   4 "Timed out trying to send the message." (no retries) or
//     "Reached the maximum number of retries for sending the message."
//   5 "Failed sending a message while waiting for an acknowledgement."
//   6 "The peer stopped taking the message." (the connection is closed)
#pragma once

#include "COLstring.h"
#include "LLPconnection.h"

#include <cstdint>
#include <memory>

class LLPclientState;

class LLPclient : public LLPconnection {
public:
    enum ErrorCode : uint32_t {
        NotConnected = 0,
        ConnectFailed = 1,
        ConnectTimedOut = 2,
        ConnectionLost = 3,
        SendTimedOut = 4,
        SendWhileWaiting = 5,
        SendStalled = 6,
    };

    /// The most bytes of a frame written at once; also the most left queued before the next piece.
    static constexpr uint32_t PieceSize = 1u << 20;

    /// Not connected; connect time-out 3 ms, acknowledgement time-out 10 ms, no retries.
    LLPclient();
    /// Closes the connection at once and waits until no handler uses it.
    ~LLPclient() override;

    /// The longest wait for a connection, in milliseconds; applies to the next connect.
    void setConnectTimeout(uint32_t milliseconds);
    /// The longest wait for an acknowledgement after each send, in milliseconds.
    void setAckTimeout(uint32_t milliseconds);
    /// How many times a message is sent again after a time-out.
    void setMaxRetries(uint32_t count);

    /// Connects and waits until connected. Nothing when already connected to the same host and
    /// port; connected elsewhere, the old connection is closed first. Throws codes 1 and 2, and
    /// the connection's own NETexception (for example while the last connection still shuts down).
    void connect(const COLstring& host, uint16_t port) override;
    /// Closes the connection gracefully; nothing when not connected.
    void disconnect() override;
    /// Sends the message as one frame and waits for the answer, sending it again after each
    /// time-out up to the retry count. On success the acknowledgement holds the answer and
    /// onAcknowledgement has run. Throws codes 0, 3, 4, 5 and 6; after code 4 the client is still
    /// connected, after 3 and 6 it is disconnected.
    void sendMessage(const COLstring& message, COLstring& acknowledgement);
    /// Whether the connection is connected.
    bool isConnected();
    /// The current state ("Disconnected" and so on; LLPclientState::name).
    const LLPclientState& clientState() const;
    /// The most bytes that ever waited in the connection's queue after a write of this client.
    uint32_t peakQueuedOutput() const;

    /// Called on the sending thread before the n-th resend (n from 1). Does nothing here.
    virtual void onRetry(unsigned retry);
    /// Called on the sending thread once the answer to the message has arrived, before
    /// sendMessage returns; a derived class checks the answer (and may throw).
    virtual void onAcknowledgement(const COLstring& message, const COLstring& acknowledgement) = 0;

    // Handlers of the network thread.
    /// Wakes the waiting connect.
    void onConnect() override;
    /// Records the error and wakes the waiting connect.
    void onError(const NETexception& error) override;
    /// Ends a wait for an acknowledgement at once.
    void onDisconnect() override;
    /// Sets the state "Disconnected" under the connection's lock, before the socket counts as
    /// closed: a caller that finds the client not connected finds it "Disconnected" too, before
    /// onDisconnect has run.
    void closeSocket() override;
    /// Takes the frame as the answer of the message in flight, when one is and the frame does not
    /// name an earlier message. Lock held; on the sending thread while it waits, else on the
    /// network thread.
    void onMessage(const COLbinaryBuffer& message) override;
    /// Reports of data outside frames and of dropped late answers; does nothing here. Lock held;
    /// on the sending thread while it waits, else on the network thread.
    void onIgnoredData(const char* text) override;

private:
    friend class LLPclientState;
    /// The socket's reads, held by the sending thread for one wait (PLTholdReads).
    class HeldReads;
    /// How a wait for an answer ended.
    enum Wait { Answered, Lost, TimedOut };

    /// Waits for the answer to the frame just sent until the acknowledgement time-out: receives
    /// on this thread while the socket is held (null: the network thread reads it), and ends on
    /// the answer, the connection's end (a disconnect interrupts the receive) or the time-out. The
    /// answer goes to acknowledgement.
    Wait waitForAnswer(const std::shared_ptr<PLTsocketRecord>& socket, COLstring& acknowledgement);
    /// Writes the message as one frame, piece by piece as the queue drains, and returns once the
    /// socket has taken the last byte (or an answer has come already); false when the connection
    /// ended meanwhile. Throws code 6 when the peer takes nothing for the acknowledgement time-out.
    bool writeFrame(const COLstring& message);
    /// Waits until at most limit bytes are queued; false when the connection ended meanwhile.
    bool drainTo(uint32_t limit);
    /// Ends a send's wait for its answer at once: the connection has ended.
    void interruptWait();
    /// The state algorithms.
    void startConnect();
    void closeConnection();
    void sendAndWait(const COLstring& message, COLstring& acknowledgement);
    void setState(const LLPclientState& state);
    /// Changes the state from expected to next only; false when it had changed meanwhile.
    bool changeState(const LLPclientState& expected, const LLPclientState& next);
    /// Whether the answer names an earlier message of this connection rather than the one
    /// waiting; such an answer is reported through onIgnoredData. Lock held.
    bool isLateAnswer(const COLbinaryBuffer& answer);

    struct Member;
    std::unique_ptr<Member> pMember;
};
