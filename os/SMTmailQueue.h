// SMTmailQueue.h - sends mail in the background, one message at a time, in the order given.
//
//   SMTmailQueue queue(&errorLog, nullptr);
//   queue.enqueue(SMTmessage(from, to, subject, body, "mail.example.org", 25, &user, &password));
//
// enqueue keeps a copy and returns at once. The queue's thread runs only while messages wait and
// sends each through a fresh SMTclient. Nothing comes back to the caller: every failure is
// written to the error log, and the queue goes on with the next message.
#pragma once

#include "MTthreadImpl.h"

#include <cstdint>
#include <memory>

class COLostream;
class SMTmessage;

class SMTmailQueue : public MTthreadImpl {
public:
    /// An idle queue; no thread runs yet. The logs (either may be null, which silences it) are not
    /// owned and must outlive the queue.
    SMTmailQueue(COLostream* errorLog, COLostream* sessionLog);
    /// Waits without a time limit until the queue's thread has ended, which it does once every
    /// waiting message has been sent.
    ~SMTmailQueue() override;

    /// Appends a copy of the message and starts the queue's thread when it is not running; any
    /// thread. A failed copy leaves the queue unchanged and is thrown.
    void enqueue(const SMTmessage& message);

    /// How long each session waits for a reply, in milliseconds (SMTclient::DefaultReplyTimeout
    /// at first).
    uint32_t replyTimeout() const;
    void setReplyTimeout(uint32_t milliseconds);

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
