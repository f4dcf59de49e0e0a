// SMTmailQueue.h - sends mail in the background, one message at a time, in the order given.
//
//   SMTmailQueue queue(&errorLog, nullptr);
//   queue.enqueue(SMTmessage(from, to, subject, body, "mail.example.org", 25, &user, &password));
//
// enqueue keeps a copy and returns at once. The queue's thread runs only while messages wait and
// sends each through a fresh SMTclient. Nothing comes back to the caller: every failure is
// written to the error log, and the queue goes on with the next message. A mail server that
// takes connections and never answers can hold neither the queue's memory nor its end: the queue
// holds at most MaxMessages, and finish gives up on what is left after its end wait.
#pragma once

#include "MTthreadImpl.h"

#include <cstdint>
#include <memory>

class COLostream;
class SMTmessage;

class SMTmailQueue : public MTthreadImpl {
public:
    /// The most messages the queue holds, the one being sent included.
    static constexpr uint32_t MaxMessages = 100;
    /// How long finish waits for the messages still queued, unless told otherwise: 30 seconds.
    static constexpr uint32_t DefaultEndWait = 30 * 1000;

    /// An idle queue; no thread runs yet. The logs (either may be null, which silences it) are not
    /// owned and must outlive the queue.
    SMTmailQueue(COLostream* errorLog, COLostream* sessionLog);
    /// Finishes the queue (finish).
    ~SMTmailQueue() override;

    /// Appends a copy of the message and starts the queue's thread when it is not running; any
    /// thread. False, with the queue unchanged, when it holds MaxMessages already. A failed copy
    /// leaves the queue unchanged and is thrown.
    bool enqueue(const SMTmessage& message);

    /// Waits until every queued message has been sent or given up, but no longer than the end
    /// wait in all: then the session in flight is ended, the messages still waiting are dropped,
    /// and one entry in the error log says how many were not sent. Messages queued
    /// afterwards are sent as before. Neither on the queue's thread nor on the network thread,
    /// which carries the sessions.
    void finish();

    /// How long each session waits for a reply, in milliseconds (SMTclient::DefaultReplyTimeout
    /// at first).
    uint32_t replyTimeout() const;
    void setReplyTimeout(uint32_t milliseconds);
    /// The end wait of finish, in milliseconds (DefaultEndWait at first); for tests.
    void setEndWait(uint32_t milliseconds);

protected:
    /// Sends the waiting messages until the queue is empty.
    void run() override;

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};

/// Sends one message through a fresh SMTclient and returns once its session is over; a session
/// whose server leaves a reply out longer than replyTimeout milliseconds is ended and logged.
void SMTsendMessage(const SMTmessage& message, COLostream* errorLog, COLostream* sessionLog,
                    uint32_t replyTimeout = 5 * 60 * 1000);
