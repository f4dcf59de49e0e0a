// SMTclientState.h - the steps of an SMTP session: each state sends one command and judges the
// server's reply to it.
//
// The states are shared by every client and hold nothing of a session. Each is built on first
// use and never destroyed: a session that the network thread still runs while the process exits
// finds its state whole. A reply reaches a state complete (every line up to the one whose fourth
// character is a blank); its code is that line's first three characters. The state's own
// positive code moves the session on; any other reply fails the step with a COLerror
// (0x80000100) whose description is the reply table's text (or "Unexpected reply"), CR LF and
// the reply.
#pragma once

#include "COLstring.h"

class SMTclient;
class SMTmessage;

class SMTclientState {
public:
    virtual ~SMTclientState();
    SMTclientState(const SMTclientState&) = delete;
    SMTclientState& operator=(const SMTclientState&) = delete;

    /// Judges a complete reply: logs it and returns true when it is positive; otherwise throws
    /// COLerror (0x80000100) with the reply's text, CR LF and the reply.
    virtual bool response(const COLstring& reply, SMTclient& client);
    /// Sends the state's command (nothing for the greeting).
    virtual void send(const SMTmessage& message, SMTclient& client) = 0;
    /// The state that follows a positive reply; null when the session is done.
    virtual SMTclientState* next(const SMTmessage& message, SMTclient& client) = 0;

    /// The name written in the session log.
    const char* name() const;

    /// Whether the complete reply carries the code (three digits and a blank).
    static bool hasReply(const COLstring& code, const COLstring& reply);
    /// The reply table's text for the code (three digits and a blank); empty when it has none.
    static COLstring replyText(const COLstring& code);
    /// The text for a log: control bytes other than CR, LF and tab shown as \xNN.
    static COLstring printable(const COLstring& text);

protected:
    /// A state of that name whose positive code is affirmative (three digits and a blank).
    SMTclientState(const char* name, const char* affirmative);
    /// Whether the reply moves the session on.
    virtual bool isAffirmative(const COLstring& reply) const;

private:
    const char* Name;
    const char* Affirmative;
};

/// Waits for the server's greeting.
class SMTclientStateConnecting : public SMTclientState {
public:
    static SMTclientStateConnecting& instance();
    void send(const SMTmessage& message, SMTclient& client) override;
    SMTclientState* next(const SMTmessage& message, SMTclient& client) override;

private:
    SMTclientStateConnecting();
};

/// EHLO with the local address literal. When the server offers STARTTLS on a connection that is
/// not encrypted yet, STARTTLS follows (and EHLO again after it); then AUTH PLAIN once when a
/// password is set. A password never goes out unencrypted: when one is set and the server does
/// not offer STARTTLS, the step fails with a NETexception naming the connection.
class SMTclientStateHello : public SMTclientState {
public:
    static SMTclientStateHello& instance();
    /// As every state's; also records whether the reply offers STARTTLS.
    bool response(const COLstring& reply, SMTclient& client) override;
    void send(const SMTmessage& message, SMTclient& client) override;
    SMTclientState* next(const SMTmessage& message, SMTclient& client) override;

    /// Whether the complete EHLO reply names the extension (case aside) on a line after the first.
    static bool offersExtension(const COLstring& reply, const char* keyword);

private:
    SMTclientStateHello();
};

/// STARTTLS; on the server's 220 the connection starts TLS, and EHLO is sent once it is
/// encrypted. A refusal ends the session: the server offered TLS, so nothing is sent in the clear.
class SMTclientStateStartTls : public SMTclientState {
public:
    static SMTclientStateStartTls& instance();
    void send(const SMTmessage& message, SMTclient& client) override;
    SMTclientState* next(const SMTmessage& message, SMTclient& client) override;

private:
    SMTclientStateStartTls();
};

/// AUTH PLAIN with the user name as both identities.
class SMTclientStateAuthorizing : public SMTclientState {
public:
    static SMTclientStateAuthorizing& instance();
    void send(const SMTmessage& message, SMTclient& client) override;
    SMTclientState* next(const SMTmessage& message, SMTclient& client) override;

private:
    SMTclientStateAuthorizing();
};

class SMTclientStateMailFrom : public SMTclientState {
public:
    static SMTclientStateMailFrom& instance();
    void send(const SMTmessage& message, SMTclient& client) override;
    SMTclientState* next(const SMTmessage& message, SMTclient& client) override;

private:
    SMTclientStateMailFrom();
};

/// One RCPT TO per recipient, in order; 251 is accepted as well as 250.
class SMTclientStateRcptTo : public SMTclientState {
public:
    static SMTclientStateRcptTo& instance();
    void send(const SMTmessage& message, SMTclient& client) override;
    SMTclientState* next(const SMTmessage& message, SMTclient& client) override;

protected:
    bool isAffirmative(const COLstring& reply) const override;

private:
    SMTclientStateRcptTo();
};

class SMTclientStateDataStart : public SMTclientState {
public:
    static SMTclientStateDataStart& instance();
    void send(const SMTmessage& message, SMTclient& client) override;
    SMTclientState* next(const SMTmessage& message, SMTclient& client) override;

private:
    SMTclientStateDataStart();
};

/// The headers and the dot-stuffed body, then the end of the data.
class SMTclientStateSendingData : public SMTclientState {
public:
    static SMTclientStateSendingData& instance();
    void send(const SMTmessage& message, SMTclient& client) override;
    SMTclientState* next(const SMTmessage& message, SMTclient& client) override;

private:
    SMTclientStateSendingData();
};

/// QUIT; any reply to it ends the session.
class SMTclientStateQuit : public SMTclientState {
public:
    static SMTclientStateQuit& instance();
    bool response(const COLstring& reply, SMTclient& client) override;
    void send(const SMTmessage& message, SMTclient& client) override;
    SMTclientState* next(const SMTmessage& message, SMTclient& client) override;

private:
    SMTclientStateQuit();
};
