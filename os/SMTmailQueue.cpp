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

#include <atomic>
#include <exception>

struct SMTmailQueue::Member {
    COLostream* ErrorLog = nullptr;
    COLostream* SessionLog = nullptr;
    COLcriticalSection QueueLock;
    COLvector<SMTmessage> Queue;
    bool Running = false;
    COLcriticalSection RunningLock;
    std::atomic<uint32_t> ReplyTimeout{SMTclient::DefaultReplyTimeout};
};

namespace {

void logFailure(COLostream* errorLog, const char* description) {
    if (errorLog) {
        errorLog->newline();
        *errorLog << description;
        errorLog->newline();
        errorLog->newline();
        errorLog->flush();
    }
}

} // namespace

void SMTsendMessage(const SMTmessage& message, COLostream* errorLog, COLostream* sessionLog,
                    uint32_t replyTimeout) {
    MTevent done;
    SMTclient client(&done, errorLog, sessionLog);
    client.setReplyTimeout(replyTimeout);
    client.send(message);
    // Checked every second so that a server that stops answering cannot hold the queue.
    while (!done.wait(1000)) {
        client.endIfOverdue();
    }
}

SMTmailQueue::SMTmailQueue(COLostream* errorLog, COLostream* sessionLog) : pMember(new Member) {
    pMember->ErrorLog = errorLog;
    pMember->SessionLog = sessionLog;
}

SMTmailQueue::~SMTmailQueue() { wait(MTthread::Infinite); }

void SMTmailQueue::enqueue(const SMTmessage& message) {
    {
        COLlocker locker(pMember->QueueLock);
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
}

uint32_t SMTmailQueue::replyTimeout() const { return pMember->ReplyTimeout; }
void SMTmailQueue::setReplyTimeout(uint32_t milliseconds) { pMember->ReplyTimeout = milliseconds; }

void SMTmailQueue::run() {
    try {
        SMTmessage message;
        for (;;) {
            {
                COLlocker locker(pMember->QueueLock);
                message = pMember->Queue[0];
                pMember->Queue.remove(0);
            }
            // One failed message must not keep the others from being sent.
            try {
                SMTsendMessage(message, pMember->ErrorLog, pMember->SessionLog, pMember->ReplyTimeout);
            } catch (const COLerror& error) {
                logFailure(pMember->ErrorLog, error.Description());
            } catch (const std::exception& error) {
                logFailure(pMember->ErrorLog, error.what());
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
