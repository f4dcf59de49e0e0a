// KOVAlog.cpp - the service log.
#include "KOVAlog.h"

#include "COLcriticalSection.h"
#include "COLdateTime.h"
#include "COLlocker.h"
#include "COLostream.h"
#include "COLsingleton.h"
#include "KOVAclock.h"
#include "KOVAerrorMailer.h"
#include "KOVAwriteWithCrLf.h"
#include "MTthread.h"

#include <atomic>

namespace {

void mailError(const COLstring& entry) { KOVAerrorMailer::instance().mailError(entry); }

// The log is written from every thread's error path: a failure of the stream must not end it.
void flushQuietly(COLostream* stream) {
    if (stream == nullptr) {
        return;
    }
    try {
        stream->flush();
    } catch (...) {
        // The sink reports its own failures; the entry is lost either way.
    }
}

std::atomic<KOVAlog::ErrorHandler> Handler{&mailError};

} // namespace

struct KOVAlog::Member {
    COLcriticalSection Lock;
    COLostream* Stream = nullptr;
    std::atomic<int32_t> Level{3};
};

KOVAlog::KOVAlog() : pMember(new Member) {}

KOVAlog::~KOVAlog() {
    COLlocker lock(pMember->Lock);
    flushQuietly(pMember->Stream);
}

KOVAlog& KOVAlog::instance() { return COLsingleton<KOVAlog>::instance(); }

void KOVAlog::attach(COLostream& stream) {
    COLlocker lock(pMember->Lock, __FILE__, __LINE__);
    flushQuietly(pMember->Stream);
    pMember->Stream = &stream;
    stream.setNewLine("\r\n");
}

void KOVAlog::detach() {
    COLlocker lock(pMember->Lock, __FILE__, __LINE__);
    flushQuietly(pMember->Stream);
    pMember->Stream = nullptr;
}

void KOVAlog::setLevel(int32_t level) { pMember->Level.store(level, std::memory_order_relaxed); }

int32_t KOVAlog::level() const { return pMember->Level.load(std::memory_order_relaxed); }

void KOVAlog::write(int32_t level, const COLstring& text) {
    if (level <= 0 || level > this->level()) {
        return;
    }
    COLstring entry;
    try {
        COLlocker lock(pMember->Lock, __FILE__, __LINE__);
        COLostream* stream = pMember->Stream;
        if (!stream) {
            return;
        }
        COLostream out(entry);
        out << '[' << KOVAclock::now() << " TID:" << MTthread::currentThread().threadId() << "]\n" << text;
        // One write, so that no other writer of the sink gets between the parts of an entry.
        COLstring whole(entry);
        whole += stream->getNewLine();
        KOVAwriteWithCrLf(*stream, whole);
        stream->flush();
    } catch (...) {
        // Dropped from the stream: the writer goes on with its work, and an error entry is
        // still mailed, the one way left to tell of it.
    }
    if (level == 1 && entry.size() != 0) {
        try {
            Handler.load()(entry);
        } catch (...) {
            // The mailer reports its own failures in the log; there is nobody else to tell.
        }
    }
}

KOVAlog::ErrorHandler KOVAlog::setErrorHandler(ErrorHandler handler) {
    return Handler.exchange(handler ? handler : &mailError);
}
