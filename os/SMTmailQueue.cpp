// SMTmailQueue.cpp - sends mail in the background, one message at a time.
#include "SMTmailQueue.h"

#include "COLcriticalSection.h"
#include "COLerror.h"
#include "COLlocker.h"
#include "COLostream.h"
#include "COLvector.h"
#include "MTevent.h"
#include "SMTclient.h"
#include "SMTmessage.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>

namespace {

/// An end time that never comes.
constexpr int64_t Never = INT64_MAX;

int64_t nowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void logFailure(COLostream* errorLog, const char* description) {
    if (errorLog) {
        errorLog->newline();
        *errorLog << description;
        errorLog->newline();
        errorLog->newline();
        errorLog->flush();
    }
}

/// Sends the message through a fresh SMTclient until its session is over or the time endBy
/// (steady clock, milliseconds; it may move while the session runs) has come. True when the
/// session was ended there with its mail still on its way.
bool sendUntil(const SMTmessage& message, COLostream* errorLog, COLostream* sessionLog, uint32_t replyTimeout,
               const std::atomic<int64_t>& endBy) {
    MTevent done;
    SMTclient client(&done, errorLog, sessionLog);
    client.setReplyTimeout(replyTimeout);
    client.send(message);
    for (;;) {
        const int64_t left = endBy - nowMilliseconds();
        if (left <= 0) {
            return client.abandon();
        }
        // Checked every second so that a server that stops answering cannot hold the queue.
        if (done.wait(static_cast<uint32_t>(std::min<int64_t>(left, 1000)))) {
            return false;
        }
        client.endIfOverdue();
    }
}

} // namespace

struct SMTmailQueue::Member {
    COLostream* ErrorLog = nullptr;
    COLostream* SessionLog = nullptr;
    COLcriticalSection QueueLock;
    /// The message being sent stays first until its session is over, so it counts against
    /// MaxMessages.
    COLvector<SMTmessage> Queue;
    bool Running = false;
    COLcriticalSection RunningLock;
    std::atomic<uint32_t> ReplyTimeout{SMTclient::DefaultReplyTimeout};
    std::atomic<uint32_t> EndWait{DefaultEndWait};
    /// When a waiting finish gives up on what is left (steady clock, milliseconds).
    std::atomic<int64_t> EndBy{Never};
};

void SMTsendMessage(const SMTmessage& message, COLostream* errorLog, COLostream* sessionLog,
                    uint32_t replyTimeout) {
    const std::atomic<int64_t> never{Never};
    sendUntil(message, errorLog, sessionLog, replyTimeout, never);
}

SMTmailQueue::SMTmailQueue(COLostream* errorLog, COLostream* sessionLog) : pMember(new Member) {
    pMember->ErrorLog = errorLog;
    pMember->SessionLog = sessionLog;
}

SMTmailQueue::~SMTmailQueue() { finish(); }

bool SMTmailQueue::enqueue(const SMTmessage& message) {
    {
        COLlocker locker(pMember->QueueLock);
        if (pMember->Queue.size() >= MaxMessages) {
            return false;
        }
        pMember->Queue.push_back(message);
    }
    COLlocker locker(pMember->RunningLock);
    if (!pMember->Running) {
        pMember->Running = true;
        try {
            // The thread of an earlier run may still be ending.
            wait(MTthread::Infinite);
            start();
        } catch (...) {
            pMember->Running = false;
            throw;
        }
    }
    return true;
}

void SMTmailQueue::finish() {
    pMember->EndBy = nowMilliseconds() + pMember->EndWait;
    // Bounded: the thread gives up on its session and the rest at EndBy.
    wait(MTthread::Infinite);
    pMember->EndBy = Never;
}

uint32_t SMTmailQueue::replyTimeout() const { return pMember->ReplyTimeout; }
void SMTmailQueue::setReplyTimeout(uint32_t milliseconds) { pMember->ReplyTimeout = milliseconds; }
void SMTmailQueue::setEndWait(uint32_t milliseconds) { pMember->EndWait = milliseconds; }

void SMTmailQueue::run() {
    try {
        SMTmessage message;
        for (;;) {
            {
                COLlocker locker(pMember->QueueLock);
                message = pMember->Queue[0];
            }
            bool abandoned = false;
            // One failed message must not keep the others from being sent.
            try {
                abandoned = sendUntil(message, pMember->ErrorLog, pMember->SessionLog, pMember->ReplyTimeout,
                                      pMember->EndBy);
            } catch (const COLerror& error) {
                logFailure(pMember->ErrorLog, error.Description());
            } catch (const std::exception& error) {
                logFailure(pMember->ErrorLog, error.what());
            }
            uint32_t notSent = abandoned ? 1 : 0;
            {
                COLlocker locker(pMember->QueueLock);
                pMember->Queue.remove(0);
                if (nowMilliseconds() >= pMember->EndBy) {
                    notSent += pMember->Queue.size();
                    pMember->Queue.clear();
                }
            }
            if (notSent != 0) {
                COLstring description;
                COLostream text(description);
                text << notSent << (notSent == 1 ? " mail was" : " mails were")
                     << " not sent: the queue ended before the SMTP server took "
                     << (notSent == 1 ? "it." : "them.");
                text.flush();
                logFailure(pMember->ErrorLog, description.c_str());
            }
            COLlocker queueLocker(pMember->QueueLock);
            if (pMember->Queue.size() == 0) {
                // Cleared under the queue lock: a message added now either is seen above or
                // finds the flag cleared and starts a new run.
                COLlocker runningLocker(pMember->RunningLock);
                pMember->Running = false;
                return;
            }
        }
    } catch (...) {
        COLlocker runningLocker(pMember->RunningLock);
        pMember->Running = false;
        throw;
    }
}
