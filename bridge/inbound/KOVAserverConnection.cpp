// KOVAserverConnection.cpp - one accepted LLP connection of an LLP server.
#include "KOVAserverConnection.h"

#include "COLbinaryBuffer.h"
#include "COLerror.h"
#include "COLlocker.h"
#include "KOVAlog.h"
#include "KOVAserverListener.h"
#include "KOVAserverListenerPrivate.h"
#include "LLPframeBudget.h"
#include "NETexception.h"
#include "NETfunctions.h"
#include "NETsocketDispatcher.h"

#include <string>

// Carries one accepted connection between the framing layer and the listener: a complete message
// goes to the listener at once or into a queue, which a resume empties from the front. The
// connection's own lock covers that queue, while the link's lock covers the pointer through which
// the writer reaches the connection. A message moves from the queue to the writer and from there
// possibly to a Message Thread, so the checks for work under way look in that same order. Closing
// cuts the link first, then asks the threads to stop, and drops the queue last.
KOVAserverConnection::KOVAserverConnection(KOVAserverListener* listener, uint32_t handle)
    : LLPconnection(listener, handle), pListener(listener),
      pLink(std::make_shared<KOVAinboundWriter::Link>(this, listener->acceptingAddress())) {}

const std::shared_ptr<KOVAinboundWriter::Link>& KOVAserverConnection::link() const { return pLink; }

// The own lock is released before the writer is asked, so the two are not nested here. A message
// that leaves the queue between the two looks is still found, because the writer is asked second.
KOVAroomChoice::EStanding KOVAserverConnection::standing() {
    bool unfinished;
    {
        COLlocker locker(lock());
        if (!pHeld.empty() || hasPendingOutput()) {
            return KOVAroomChoice::Busy;
        }
        unfinished = hasUnfinishedFrame();
    }
    if (pListener->inner().writer().isHolding(*pLink)) {
        return KOVAroomChoice::Busy;
    }
    return unfinished ? KOVAroomChoice::Unfinished : KOVAroomChoice::Idle;
}

void KOVAserverConnection::onError(const NETexception& error) {
    // A peer, or a health check, that resets again and again must not mail every time.
    KOVAlog::instance().write(pListener->inner().connectionErrorLevel(pLink->Address),
                              COLstring("Server Connection Error:\n") + error.Description());
}

// The order of the three looks matters: a message that moves on during the call moves towards a
// place not yet looked at. Asking the threads before the writer could miss one handed over in
// between.
bool KOVAserverConnection::owesAnswers() {
    // Marked before the looks below: whoever finishes the last answer after them sees the mark.
    pLink->PeerClosed = true;
    {
        // Held messages get their places as places come back, and their answers.
        COLlocker locker(lock());
        if (!pHeld.empty()) {
            return true;
        }
    }
    return pListener->inner().writer().isHolding(*pLink) || pListener->inner().hasMessageThreadOf(this);
}

// Nothing is passed along: the write request only brings the network thread back to this
// connection.
void KOVAserverConnection::answered() {
    try {
        NETsocketDispatcher::instance().requestWrite(this);
    } catch (...) {
        // No network thread: the connection closes with it.
    }
}

void KOVAserverConnection::onDisconnect() {
    {
        // Before the threads are stopped: the writer starts a thread only while the link is open.
        std::lock_guard<std::mutex> lock(pLink->Lock);
        pLink->Connection = nullptr;
    }
    pListener->inner().forgetPausedConnection(this);
    // Follows the closing of the link, so that no thread of this connection can start after this
    // request and escape it.
    pListener->inner().stopMessageThreadsOf(this);
    COLlocker locker(lock());
    dropHeld();
}

// A second call finds the queue empty and logs nothing, so a close for the budget followed by
// onDisconnect reports the dropped messages once.
void KOVAserverConnection::dropHeld() {
    const size_t held = pHeld.size();
    if (held == 0) {
        return;
    }
    pHeld.clear();
    pHeldBytes = 0;
    setHeldBytes(0);
    KOVAlog::instance().write(2, COLstring("Server Connection: The connection closed with ") +
                                     std::to_string(held).c_str() +
                                     " message(s) not yet taken; they were not answered.");
}

void KOVAserverConnection::onIgnoredData(const char* text) {
    KOVAlog::instance().write(2, COLstring("Server Connection:\n") + text);
}

void KOVAserverConnection::onMessage(const COLbinaryBuffer& message) {
    COLstring text;
    text.append(message.size(), reinterpret_cast<const char*>(message.start()));
    // The order of the tests keeps the messages in sequence: while A is held, a later B is queued
    // behind it without being offered to the listener, even if a place has come free meanwhile.
    if (pHeld.empty() && !isReadingPaused() && deliver(text)) {
        return;
    }
    // The first message held pauses the reads; those that follow come from bytes already read.
    if (pHeld.empty()) {
        pauseReading();
    }
    // The total is reported, not the difference: holding 300 and then 200 bytes reports 300, then
    // 500.
    pHeldBytes += text.size();
    pHeld.push_back(text);
    setHeldBytes(pHeldBytes);
}

// A message stays at the front until the listener has taken it. With A and B held and one free
// place, A is delivered and removed, B is refused and stays first, and the reads pause again until
// the next resume.
void KOVAserverConnection::onResume() {
    while (!pHeld.empty()) {
        if (!deliver(pHeld.front())) {
            pauseReading();
            return;
        }
        // The size is taken off before the pop, which destroys the message it is read from.
        pHeldBytes -= pHeld.front().size();
        pHeld.pop_front();
        setHeldBytes(pHeldBytes);
    }
}

bool KOVAserverConnection::deliver(const COLstring& message) {
    try {
        return pListener->handleMessage(*this, message);
    } catch (const COLerror& error) {
        KOVAlog::instance().write(
            1, COLstring("Server Connection: Error while receiving an incoming message:\n") +
                   error.Description());
    } catch (...) {
        KOVAlog::instance().write(
            1, "Server Connection: Unhandled exception while receiving an incoming message.");
    }
    // A message whose handling threw counts as taken. Returning false would keep it at the front
    // of the queue, to fail again at each resume and block those behind it.
    return true;
}

void KOVAserverConnection::onMessageTooLong(const unsigned char* head, uint32_t count) {
    COLstring text;
    text.append(count, reinterpret_cast<const char*>(head));
    try {
        pListener->answerTooLong(*this, text, maxFrameSize());
    } catch (const COLerror& error) {
        KOVAlog::instance().write(
            1, COLstring("Server Connection: Error while rejecting a message too long:\n") +
                   error.Description());
    } catch (...) {
        KOVAlog::instance().write(
            1, "Server Connection: Unhandled exception while rejecting a message too long.");
    }
}

// The meaning of share depends on the reason: for the budget it is what this connection holds,
// otherwise the size of the unfinished frame.
void KOVAserverConnection::onFrameClose(EFrameClose reason, uint64_t share) {
    const COLstring head =
        COLstring("Server Connection: Closed the connection from ") + NETaddressToString(address());
    const std::string bytes = std::to_string(share);
    if (reason == BudgetExceeded) {
        KOVAlog::instance().write(
            1, head + ": the messages held for all connections reached their limit of " +
                   std::to_string(LLPframeBudget::process().limit()).c_str() +
                   " bytes, and its address held the most (this connection " + bytes.c_str() + " bytes).");
        // Its memory goes now, not when the network thread closes the connection.
        dropHeld();
        return;
    }
    const uint32_t timeout = frameTimeout();
    // Whole seconds are written as seconds, anything else in milliseconds: 30000 gives "30
    // seconds", 1500 gives "1500 milliseconds".
    const std::string time = timeout % 1000 == 0 ? std::to_string(timeout / 1000) + " seconds"
                                                 : std::to_string(timeout) + " milliseconds";
    if (reason == FrameTooSlow) {
        KOVAlog::instance().write(
            2, head + ": its unfinished message (" + bytes.c_str() + " bytes) arrived slower than " +
                   std::to_string(MinimumFrameRate).c_str() + " bytes a second over " + time.c_str() + ".");
        return;
    }
    KOVAlog::instance().write(2, head + ": its unfinished message (" + bytes.c_str() +
                                     " bytes) received no byte for " + time.c_str() + ".");
}
