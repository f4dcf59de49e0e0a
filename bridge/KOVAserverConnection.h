// KOVAserverConnection.h - one LLP connection accepted by an LLP server.
//
// Hands every framed message to its listener's handleMessage and logs what the framing layer
// and the socket report. When it closes, the Message Threads of its own messages are asked to
// stop: they never reply on it; those of the server's other connections go on.
#pragma once

#include "LLPconnection.h"

class KOVAserverListener;

class KOVAserverConnection : public LLPconnection {
public:
    /// The connection of an accepted handle; the listener outlives it.
    KOVAserverConnection(KOVAserverListener* listener, uint32_t handle);
    /// Logs "Server Connection Error:", LF and the description at level 1.
    void onError(const NETexception& error) override;
    /// Asks the Message Threads of this connection to stop, without waiting.
    void onDisconnect() override;
    /// The framing layer's note: "Server Connection:", LF and the text at level 2.
    void onIgnoredData(const char* text) override;
    /// Passes the message's bytes, zero bytes included, to the listener's handleMessage; what
    /// escapes is logged ("Server Connection: Error while receiving an incoming message:").
    void onMessage(const COLbinaryBuffer& message) override;

private:
    KOVAserverListener* pListener;
};
