// KOVAserverConnection.cpp - one accepted LLP connection of an LLP server.
#include "KOVAserverConnection.h"

#include "COLbinaryBuffer.h"
#include "COLerror.h"
#include "KOVAlog.h"
#include "KOVAserverListener.h"
#include "KOVAserverListenerPrivate.h"
#include "NETexception.h"

// Forwards the events of one accepted connection: complete messages go to the listener, errors and
// ignored data to the log, and a disconnect to the listener's inner object, which stops the
// message threads started for this connection.
KOVAserverConnection::KOVAserverConnection(KOVAserverListener* listener, uint32_t handle)
    : LLPconnection(listener, handle), pListener(listener) {}

void KOVAserverConnection::onError(const NETexception& error) {
    KOVAlog::instance().write(1, COLstring("Server Connection Error:\n") + error.Description());
}

// Passing this connection is what spares the threads of the others.
void KOVAserverConnection::onDisconnect() { pListener->inner().stopMessageThreadsOf(this); }

void KOVAserverConnection::onIgnoredData(const char* text) {
    KOVAlog::instance().write(2, COLstring("Server Connection:\n") + text);
}

void KOVAserverConnection::onMessage(const COLbinaryBuffer& message) {
    try {
        COLstring text;
        // The explicit length matters, as a copy that ended at the first zero byte would cut the
        // message short.
        text.append(message.size(), reinterpret_cast<const char*>(message.start()));
        pListener->handleMessage(*this, text);
    } catch (const COLerror& error) {
        KOVAlog::instance().write(
            1, COLstring("Server Connection: Error while receiving an incoming message:\n") +
                   error.Description());
    } catch (...) {
        // Catches whatever is not a COLerror, so no exception reaches the framing layer that
        // called.
        KOVAlog::instance().write(
            1, "Server Connection: Unhandled exception while receiving an incoming message.");
    }
}
