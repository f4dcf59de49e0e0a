// LLPclientState.cpp - what an LLP client does in each of its four states.
#include "LLPclientState.h"

#include "COLerror.h"
#include "COLstring.h"
#include "LLPclient.h"

namespace {

// Inherits send from the base, so a message sent in this state throws code 0 rather than opening a
// connection.
class Disconnected : public LLPclientState {
public:
    const char* name() const override { return "Disconnected"; }
    void connect(LLPclient& client) const override { startConnect(client); }
    void disconnect(LLPclient&) const override {}
};

// Overrides nothing but the name: a second connect is ignored, a send throws code 0, and
// disconnect closes the connection while the attempt is still pending.
class ConnectionPending : public LLPclientState {
public:
    const char* name() const override { return "Connection Pending"; }
};

class Connected : public LLPclientState {
public:
    const char* name() const override { return "Connected"; }
    void send(LLPclient& client, const COLstring& message, COLstring& acknowledgement) const override {
        // Taken atomically: a second thread's send finds "Ack Message Pending" and fails.
        if (!changeState(client, *this, ackMessagePending())) {
            // Asks the client for its state afresh, since this one no longer holds: Ack Message
            // Pending throws code 5, Disconnected throws code 0, and a client that is Connected
            // again simply gets another try.
            client.clientState().send(client, message, acknowledgement);
            return;
        }
        // The client is already in Ack Message Pending here; nothing in this class sets it back to
        // Connected.
        sendAndWait(client, message, acknowledgement);
    }
};

class AckMessagePending : public LLPclientState {
public:
    const char* name() const override { return "Ack Message Pending"; }
    void send(LLPclient&, const COLstring&, COLstring&) const override {
        // Thrown before the client is touched, so the exchange already waiting goes on
        // undisturbed.
        throw COLerror("Failed sending a message while waiting for an acknowledgement.",
                       LLPclient::SendWhileWaiting);
    }
};

} // namespace

LLPclientState::~LLPclientState() = default;

void LLPclientState::connect(LLPclient&) const {}

// Ack Message Pending inherits this, which lets another thread disconnect during a wait.
void LLPclientState::disconnect(LLPclient& client) const { closeConnection(client); }

void LLPclientState::send(LLPclient&, const COLstring&, COLstring&) const {
    throw COLerror("Cannot send message because client is not connected.", LLPclient::NotConnected);
}

// The local static is built once, on first use, even with several threads calling; having no
// fields, it can serve all clients at once.
const LLPclientState& LLPclientState::disconnected() {
    static const Disconnected state;
    return state;
}

const LLPclientState& LLPclientState::connectionPending() {
    static const ConnectionPending state;
    return state;
}

const LLPclientState& LLPclientState::connected() {
    static const Connected state;
    return state;
}

const LLPclientState& LLPclientState::ackMessagePending() {
    static const AckMessagePending state;
    return state;
}

// LLPclient befriends this base class only, and friendship is not inherited, so the derived states
// reach its private algorithms through these forwarders.
void LLPclientState::startConnect(LLPclient& client) { client.startConnect(); }

void LLPclientState::closeConnection(LLPclient& client) { client.closeConnection(); }

void LLPclientState::sendAndWait(LLPclient& client, const COLstring& message, COLstring& acknowledgement) {
    client.sendAndWait(message, acknowledgement);
}

bool LLPclientState::changeState(LLPclient& client, const LLPclientState& expected,
                                 const LLPclientState& next) {
    return client.changeState(expected, next);
}
