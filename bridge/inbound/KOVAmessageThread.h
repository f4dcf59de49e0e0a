// KOVAmessageThread.h - one incoming message waiting for KOVA MS's result before its reply.
//
// Started by the LLP server once the message's files are durable; waits, without a time limit,
// for KOVA MS's acknowledgement file, testing for it every PollTime milliseconds (10 when 0),
// reads and removes it, and answers the peer with an ACK when KOVA MS reports "success" (and
// records the message as the server's last one, for the duplicate test), with a NACK otherwise.
// A file that cannot be read is read again while it changes, for at most ReadRetryTime; then the
// thread logs the error and answers with a NACK, leaving the file. Any other failure while it
// waits is logged, and the wait goes on after a PollTime: nothing ends the thread but an answer
// or a stop, so it always leaves the server's list.
// A thread asked to stop ends its wait at once and never replies: stop and the reply exclude
// each other, so once stop has returned the thread no longer touches its connection. It
// leaves the server's list at the end of its run; the server releases it afterwards. The file
// KOVA MS has still to write for it goes to KOVAunclaimedAcknowledgements, which the clean-up
// removes once it appears.
#pragma once

#include "COLstring.h"
#include "KOVAinboundMessage.h"
#include "KOVAinboundWriter.h"
#include "MTevent.h"
#include "MTthreadImpl.h"

#include <cstdint>
#include <memory>
#include <mutex>

class KOVAserverConnection;
class KOVAserverListenerPrivate;

class KOVAmessageThread : public MTthreadImpl {
public:
    /// How long an acknowledgement file that cannot be read is read again, in milliseconds.
    static constexpr uint32_t ReadRetryTime = 2000;
    /// The pause between tests for the file when the server's PollTime is 0, in milliseconds.
    static constexpr uint32_t ShortestPoll = 10;

    /// Not started. The listener's part is not owned; link is the connection's, still open
    /// (its connection set), and counts the waiting place the thread holds; the settings carry
    /// the record id, the CpaName, the directories and the PollTime.
    KOVAmessageThread(KOVAserverListenerPrivate& listener,
                      const std::shared_ptr<KOVAinboundWriter::Link>& link, const COLstring& message,
                      const KOVAinboundMessage& settings);
    /// Sets the stop request (without the reply lock) and waits for the thread's end.
    ~KOVAmessageThread() override;

    /// Sets the stop request and wakes the wait; after it returns the thread sends nothing.
    void stop() override;

    /// The message's record id.
    uint32_t recordId() const;
    /// The connection the message came on (compared only; it may be gone).
    const KOVAserverConnection* connection() const;
    /// The link of that connection, which outlives it.
    KOVAinboundWriter::Link& link() const;

protected:
    /// Waits, replies, leaves the list; never throws.
    void run() override;

private:
    /// What KOVA MS's acknowledgement said, or that the thread was asked to stop.
    enum EOutcome { Success, Failure, Stopped };

    /// Waits for KOVA MS's result. A file that stays unreadable is a Failure (logged); any
    /// other error is thrown, and the caller waits again.
    EOutcome waitForAcknowledgement();
    /// Reads the file's transportStatus and transportError, again while it changes; false when
    /// the thread was asked to stop meanwhile. Throws the reader's last error.
    bool readAcknowledgement(const COLstring& path, COLstring& status, COLstring& error);
    /// Sleeps one poll interval; true when the thread was asked to stop.
    bool pause();
    /// Sends the ACK or the NACK unless the thread was asked to stop.
    void reply(bool positive);
    /// Logs without letting the log's failure end the thread.
    static void logSafely(int32_t level, const COLstring& text) noexcept;

    KOVAserverListenerPrivate& Listener;
    const std::shared_ptr<KOVAinboundWriter::Link> TheLink;
    KOVAserverConnection& Connection;
    /// Given back once the reply is sent: a finished thread waits a while to be released, and
    /// a large message must not stay in memory meanwhile.
    COLstring Message;
    const KOVAinboundMessage Settings;
    MTevent Event;
    /// Held while a reply is sent and while the stop request is set.
    std::mutex ReplyLock;
};
