// KOVAserverConnection.h - one LLP connection accepted by an LLP server.
//
// Hands every framed message to its listener's handleMessage and logs what the framing layer
// and the socket report. When it closes, the Message Threads of its own messages are asked to
// stop: they never reply on it; those of the server's other connections go on.
// A message that the listener holds back (every waiting place taken) pauses the reads: it, and
// every message the reader completes meanwhile, waits in order until the listener has the
// connection resume.
#pragma once

#include "COLstring.h"
#include "KOVAinboundWriter.h"
#include "LLPconnection.h"

#include <deque>
#include <memory>

class KOVAserverListener;

class KOVAserverConnection : public LLPconnection {
public:
    /// The connection of an accepted handle; the listener outlives it.
    KOVAserverConnection(KOVAserverListener* listener, uint32_t handle);
    /// Logs "Server Connection Error:", LF and the description at level 1.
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
    /// Logs the close at level 1 (the budget) or level 2 (the time-out), naming the peer.
    void onFrameClose(EFrameClose reason, uint32_t collected) override;
    /// Hands the held messages on in order, until the listener holds one back again.
    void onResume() override;
    /// Whether closing it now would lose nothing of its own: no unfinished frame, no message
    /// held back, none with the writer, nothing unsent. Its Message Threads are the listener's
    /// to know. Network thread.
    bool isIdle();
    /// What the server's writer answers this connection on.
    const std::shared_ptr<KOVAinboundWriter::Link>& link() const;

private:
    /// handleMessage, with its escapes logged; false when the message was held back.
    bool deliver(const COLstring& message);

    KOVAserverListener* pListener;
    /// Messages read and held back, oldest first; under the lock.
    std::deque<COLstring> pHeld;
    /// Cleared when the connection closes, so the writer no longer answers on it.
    std::shared_ptr<KOVAinboundWriter::Link> pLink;
};
