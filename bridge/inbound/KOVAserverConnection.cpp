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

#include <string>

KOVAserverConnection::KOVAserverConnection(KOVAserverListener* listener, uint32_t handle)
    : LLPconnection(listener, handle), pListener(listener),
      pLink(std::make_shared<KOVAinboundWriter::Link>(this)) {}

const std::shared_ptr<KOVAinboundWriter::Link>& KOVAserverConnection::link() const { return pLink; }

bool KOVAserverConnection::isIdle() {
    {
        COLlocker locker(lock());
        if (!pHeld.empty() || hasUnfinishedFrame() || hasPendingOutput()) {
            return false;
        }
    }
    return !pListener->inner().writer().isHolding(*pLink);
}

void KOVAserverConnection::onError(const NETexception& error) {
    KOVAlog::instance().write(1, COLstring("Server Connection Error:\n") + error.Description());
}

void KOVAserverConnection::onDisconnect() {
    {
        // Before the threads are stopped: the writer starts a thread only while the link is open.
        std::lock_guard<std::mutex> lock(pLink->Lock);
        pLink->Connection = nullptr;
    }
    pListener->inner().forgetPausedConnection(this);
    pListener->inner().stopMessageThreadsOf(this);
    size_t held;
    {
        COLlocker locker(lock());
        held = pHeld.size();
        pHeld.clear();
    }
    if (held != 0) {
        KOVAlog::instance().write(2, COLstring("Server Connection: The connection closed with ") +
                                         std::to_string(held).c_str() +
                                         " message(s) not yet taken; they were not answered.");
    }
}

void KOVAserverConnection::onIgnoredData(const char* text) {
    KOVAlog::instance().write(2, COLstring("Server Connection:\n") + text);
}

void KOVAserverConnection::onMessage(const COLbinaryBuffer& message) {
    COLstring text;
    text.append(message.size(), reinterpret_cast<const char*>(message.start()));
    if (!pHeld.empty() || isReadingPaused()) {
        pHeld.push_back(text);
        return;
    }
    if (!deliver(text)) {
        pHeld.push_back(text);
        pauseReading();
    }
}

void KOVAserverConnection::onResume() {
    while (!pHeld.empty()) {
        if (!deliver(pHeld.front())) {
            pauseReading();
            return;
        }
        pHeld.pop_front();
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

void KOVAserverConnection::onFrameClose(EFrameClose reason, uint32_t collected) {
    const COLstring peer = NETaddressToString(address());
    const std::string bytes = std::to_string(collected);
    if (reason == BudgetExceeded) {
        KOVAlog::instance().write(1,
                                  COLstring("Server Connection: Closed the connection from ") + peer +
                                      ": the unfinished messages of all connections reached their limit of " +
                                      std::to_string(LLPframeBudget::process().limit()).c_str() +
                                      " bytes, and its own was the largest (" + bytes.c_str() + " bytes).");
    } else {
        const uint32_t timeout = frameTimeout();
        const std::string time = timeout % 1000 == 0 ? std::to_string(timeout / 1000) + " seconds"
                                                     : std::to_string(timeout) + " milliseconds";
        KOVAlog::instance().write(2, COLstring("Server Connection: Closed the connection from ") + peer +
                                         ": its unfinished message (" + bytes.c_str() +
                                         " bytes) received no byte for " + time.c_str() + ".");
    }
}
