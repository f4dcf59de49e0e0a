// KOVAserverConnection.h - one LLP connection accepted by an LLP server.
//
// Hands every framed message to its listener's handleMessage and logs what the framing layer
// and the socket report. When it closes, the Message Threads of its own messages are asked to
// stop: they never reply on it; those of the server's other connections go on.
// A message that the listener holds back (every waiting place taken) pauses the reads: it, and
// every message the reader completes meanwhile, waits in order until the listener has the
// connection resume. The held messages count against the process's frame budget.
// A peer that ends its stream (a half-close, as batch senders do) still gets the answers to
// every message it sent before: those held back get places as places come back, and the
// connection stays open for writing until none is held and the writer and the Message Threads
// are done with it, then closes. Only an unfinished frame at the end is dropped.
#pragma once

#include "COLstring.h"
#include "KOVAinboundWriter.h"
#include "KOVAroomChoice.h"
#include "LLPconnection.h"

#include <deque>
#include <memory>

class KOVAserverListener;

class KOVAserverConnection : public LLPconnection {
public:
    /// The connection of an accepted handle, from the peer the listener is accepting now; the
    /// listener outlives it.
    KOVAserverConnection(KOVAserverListener* listener, uint32_t handle);
    /// Logs "Server Connection Error:", LF and the description: at level 1 when it begins a
    /// series of errors from the peer's address, else at level 2 (KOVAserverListenerPrivate::
    /// connectionErrorLevel).
    void onError(const NETexception& error) override;
    /// Closes the writer's link (no reply of the writer reaches it afterwards; messages with
    /// the writer are still written), asks the Message Threads of this connection to stop,
    /// without waiting, and leaves the listener's list of paused connections; messages still
    /// held back are dropped unanswered, logged at level 2.
    void onDisconnect() override;
    /// The framing layer's note: "Server Connection:", LF and the text at level 2.
    void onIgnoredData(const char* text) override;
    /// Passes the message's bytes, zero bytes included, to the listener's handleMessage, or holds
    /// it back behind those held already; what escapes is logged ("Server Connection: Error while
    /// receiving an incoming message:").
    void onMessage(const COLbinaryBuffer& message) override;
    /// Answers the frame past the size limit (KOVAserverListener::answerTooLong).
    void onMessageTooLong(const unsigned char* head, uint32_t count) override;
    /// Logs the close at level 1 (the budget, whose rule also drops the messages held back) or
    /// level 2 (a frame without a byte for the time-out, or slower than the minimum rate),
    /// naming the peer.
    void onFrameClose(EFrameClose reason, uint64_t bytes) override;
    /// Hands the held messages on in order, until the listener holds one back again.
    void onResume() override;
    /// After the peer's end of stream: whether a message it sent is still held back, with the
    /// writer or with a Message Thread. Marks the link, so that whoever finishes the last one has
    /// the connection look again (answered).
    bool owesAnswers() override;
    /// Has the network thread look whether the connection still owes answers; any thread.
    void answered();
    /// What closing it now would lose of its own: nothing (Idle), its unfinished frame only
    /// (Unfinished), or a message held back, with the writer or unsent (Busy). Its Message
    /// Threads are the listener's to know. Network thread.
    KOVAroomChoice::EStanding standing();
    /// What the server's writer answers this connection on.
    const std::shared_ptr<KOVAinboundWriter::Link>& link() const;

private:
    /// handleMessage, with its escapes logged; false when the message was held back.
    bool deliver(const COLstring& message);
    /// Drops the messages held back and logs how many; lock held.
    void dropHeld();

    KOVAserverListener* pListener;
    /// Messages read and held back, oldest first, and their bytes; under the lock.
    std::deque<COLstring> pHeld;
    uint64_t pHeldBytes = 0;
    /// Cleared when the connection closes, so the writer no longer answers on it.
    std::shared_ptr<KOVAinboundWriter::Link> pLink;
};
