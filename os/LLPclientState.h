// LLPclientState.h - what an LLP client does in each of its four states.
//
// The states are shared, stateless singletons: "Disconnected", "Connection Pending", "Connected"
// and "Ack Message Pending". The client hands each of its calls to its current state.
#pragma once

class COLstring;
class LLPclient;

class LLPclientState {
public:
    virtual ~LLPclientState();

    /// The state's name.
    virtual const char* name() const = 0;
    /// Disconnected: connects; otherwise nothing.
    virtual void connect(LLPclient& client) const;
    /// Disconnected: nothing; otherwise closes the connection.
    virtual void disconnect(LLPclient& client) const;
    /// Connected: sends and waits for the acknowledgement; Ack Message Pending: error code 5;
    /// otherwise error code 0.
    virtual void send(LLPclient& client, const COLstring& message, COLstring& acknowledgement) const;

    static const LLPclientState& disconnected();
    static const LLPclientState& connectionPending();
    static const LLPclientState& connected();
    static const LLPclientState& ackMessagePending();

protected:
    // The client's algorithms, which the states run.
    static void startConnect(LLPclient& client);
    static void closeConnection(LLPclient& client);
    static void sendAndWait(LLPclient& client, const COLstring& message, COLstring& acknowledgement);
    static bool changeState(LLPclient& client, const LLPclientState& expected, const LLPclientState& next);
};
