// KOVAmessageThread.cpp - one message waiting for KOVA MS's result.
#include "KOVAmessageThread.h"

#include "COLerror.h"
#include "COLlocker.h"
#include "FILutils.h"
#include "KOVAlog.h"
#include "KOVAserverConnection.h"
#include "KOVAserverListenerPrivate.h"
#include "KOVAunclaimedAcknowledgements.h"
#include "TRErootInstance.h"
#include "TREtypeLock.h"
#include "acknowledgement.h"

#include <chrono>
#include <sys/stat.h>

namespace {

void log(int32_t level, const COLstring& text) { KOVAlog::instance().write(level, text); }

/// What tells whether a file is still being written: its size and modification time.
struct FileStamp {
    explicit FileStamp(const COLstring& path) {
        struct stat status;
        if (::stat(path.c_str(), &status) == 0) {
            Size = status.st_size;
            Seconds = status.st_mtim.tv_sec;
            Nanoseconds = status.st_mtim.tv_nsec;
        }
    }
    bool operator==(const FileStamp& other) const {
        return Size == other.Size && Seconds == other.Seconds && Nanoseconds == other.Nanoseconds;
    }
    long long Size = -1;
    long long Seconds = 0;
    long long Nanoseconds = 0;
};

} // namespace

KOVAmessageThread::KOVAmessageThread(KOVAserverListenerPrivate& listener,
                                     const std::shared_ptr<KOVAinboundWriter::Link>& link,
                                     const COLstring& message, const KOVAinboundMessage& settings)
    : Listener(listener), TheLink(link), Connection(*link->Connection), Message(message), Settings(settings) {
}

KOVAmessageThread::~KOVAmessageThread() {
    // Whoever releases a thread has stopped it or seen it leave the list, so no reply is under
    // way; the reply lock is not taken, as the network thread may hold a connection's lock here.
    MTthreadImpl::stop();
    Event.signal();
    wait(MTthread::Infinite);
}

void KOVAmessageThread::stop() {
    std::lock_guard<std::mutex> lock(ReplyLock);
    MTthreadImpl::stop();
    Event.signal();
}

uint32_t KOVAmessageThread::recordId() const { return Settings.RecordId; }

const KOVAserverConnection* KOVAmessageThread::connection() const { return &Connection; }

KOVAinboundWriter::Link& KOVAmessageThread::link() const { return *TheLink; }

void KOVAmessageThread::run() {
    const COLstring prefix = Settings.threadPrefix();
    logSafely(2, prefix + " started.");
    EOutcome outcome = Stopped;
    for (;;) {
        try {
            outcome = waitForAcknowledgement();
            break;
        } catch (const COLerror& error) {
            logSafely(1, prefix + ": Error in Process Message run:\n" + error.Description());
        } catch (...) {
            logSafely(1, prefix + ": Unhandled exception in Process Message run.");
        }
        // The acknowledgement may still come: the wait goes on after a pause.
        try {
            if (pause()) {
                break;
            }
        } catch (...) {
            break;
        }
    }
    if (outcome == Stopped) {
        // KOVA MS still writes its result, which nobody will read now.
        try {
            KOVAunclaimedAcknowledgements::instance().add(Settings.acknowledgementPath());
        } catch (...) {
        }
    } else {
        if (outcome == Success) {
            // Only what KOVA MS took may make a resend a duplicate.
            try {
                Listener.setLastMessage(Message, Settings.DiscardDuplicates);
            } catch (...) {
            }
        }
        try {
            reply(outcome == Success);
        } catch (const COLerror& error) {
            logSafely(1, prefix + ": Error in Process Message run:\n" + error.Description());
            // Any error on the road is answered with a NACK.
            try {
                reply(false);
            } catch (...) {
                logSafely(1, prefix + ": Unhandled exception in Process Message run.");
            }
        } catch (...) {
            logSafely(1, prefix + ": Unhandled exception in Process Message run.");
        }
    }
    Message = COLstring();
    // Out of the list whatever happened: it holds one of its connection's waiting places.
    try {
        Listener.removeMessageThread(Settings.RecordId);
        TheLink->answered();
    } catch (...) {
    }
    logSafely(2, prefix + " stopped.");
}

void KOVAmessageThread::logSafely(int32_t level, const COLstring& text) noexcept {
    try {
        log(level, text);
    } catch (...) {
    }
}

KOVAmessageThread::EOutcome KOVAmessageThread::waitForAcknowledgement() {
    const COLstring prefix = Settings.threadPrefix();
    const COLstring path = Settings.acknowledgementPath();
    log(2, prefix + ": is waiting to for the acknowledgement file: " + path);
    while (!FILfileExists(path)) {
        if (pause()) {
            return Stopped;
        }
    }
    log(2, prefix + ": found the acknowledgement file: " + path);
    COLstring status;
    COLstring error;
    try {
        if (!readAcknowledgement(path, status, error)) {
            return Stopped;
        }
    } catch (const COLerror& failure) {
        log(1, prefix + ": Error in Process Message run:\n" + failure.Description());
        return Failure;
    }
    try {
        FILremove(path);
    } catch (const COLerror& failure) {
        // The result is known: read again, the file would only give it again.
        log(1, prefix + ": Error in Process Message run:\n" + failure.Description());
    }
    if (status.size() == 7 && status.compare("success") == 0) {
        log(2, prefix + ": Successfully sent the message through KOVAMS.");
        return Success;
    }
    log(1, prefix + ": Failed transporting the message through KOVAMS with error code: " + error);
    return Failure;
}

bool KOVAmessageThread::readAcknowledgement(const COLstring& path, COLstring& status, COLstring& error) {
    const auto start = std::chrono::steady_clock::now();
    const auto timeUp = [start] {
        return std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(ReadRetryTime);
    };
    for (;;) {
        // KOVA MS may still be writing the file: a change after a failed read is worth another.
        const FileStamp seen(path);
        try {
            COLlocker lock(TREtypeLock());
            TRErootInstance root;
            acknowledgement record;
            record.initialize(root.instance());
            record.onInitialized();
            record.load(path);
            status = record.transportStatus();
            error = record.transportError();
            return true;
        } catch (const COLerror&) {
            if (timeUp()) {
                throw;
            }
        }
        do {
            if (pause()) {
                return false;
            }
        } while (FileStamp(path) == seen && !timeUp());
    }
}

bool KOVAmessageThread::pause() {
    if (isStopRequested()) {
        return true;
    }
    Event.wait(Settings.PollTime == 0 ? ShortestPoll : Settings.PollTime);
    return isStopRequested();
}

void KOVAmessageThread::reply(bool positive) {
    const COLstring text = Listener.reply(Message, positive);
    std::lock_guard<std::mutex> lock(ReplyLock);
    if (isStopRequested()) {
        return;
    }
    Listener.send(Connection, text, positive, Settings.prefix());
}
