// SMTclient.h - an SMTP client connection that delivers one message, and the base64 text it
// sends its credentials in.
//
// send starts the session on the calling thread and returns at once; the dialogue then runs on
// the network thread, one state (SMTclientState) per command, and the done event is signalled
// once the connection has ended, whatever the outcome. When the server offers STARTTLS, the
// connection is encrypted before anything else is said; a server whose certificate is refused
// gets nothing more. Credentials go only over an encrypted connection: a server that does not
// offer STARTTLS gets no AUTH, and the mail is not sent. Failures go to the error log as an empty
// line, the description and two line ends; progress lines go to the session log. The password is
// never written to either.
#pragma once

#include "COLsimpleBuffer.h"
#include "COLstring.h"
#include "NETconnection.h"

#include <cstdint>
#include <memory>

class COLerror;
class COLostream;
class MTevent;
class NETexception;
class SMTclientState;
class SMTmessage;

class SMTclient : public NETconnection {
public:
    /// How long the client waits for each reply, unless told otherwise: 5 minutes.
    static constexpr uint32_t DefaultReplyTimeout = 5 * 60 * 1000;
    /// The most reply bytes held while a reply is incomplete; past it the session fails.
    static constexpr uint32_t MaxReplySize = 64 * 1024;

    /// An outgoing connection, not connected, with no session. The event and the logs (either
    /// may be null) are not owned and must outlive the client.
    SMTclient(MTevent* done, COLostream* errorLog, COLostream* sessionLog);
    /// Closes the connection at once and waits until no handler of the network thread runs.
    ~SMTclient() override;

    /// Starts the session for the message, which must outlive it, and returns at once. When the
    /// message holds an address or subject that cannot go on the wire (CR, LF, NUL or another
    /// control byte, or "<" or ">" inside an address) or the local address cannot be found, the
    /// error is logged, the done event is signalled and no connection is made.
    virtual void send(const SMTmessage& message);
    /// Appends every reply byte that can be read now to the reply text.
    virtual void readReply();
    /// Logs the error and, while connected, sends QUIT.
    virtual void handleError(const COLerror& error);

    /// Writes the text and a line end to the session log and flushes it; nothing without one.
    void logLine(const COLstring& text);
    /// Writes an empty line, the description and two line ends to the error log and flushes it.
    void logError(const COLstring& description);

    /// The index of the next recipient to announce.
    uint32_t recipientIndex() const;
    void nextRecipient();
    /// Whether the server has accepted AUTH PLAIN in this session.
    bool isAuthenticated() const;
    void setAuthenticated();
    /// Whether the server's last EHLO reply offered STARTTLS.
    bool isStartTlsOffered() const;
    void setStartTlsOffered(bool offered);
    /// Drops what is left of the reply text, then starts TLS (NETconnection::startTls): whatever
    /// came before the handshake was not protected by it and must not pass for the server's.
    void startTls() override;
    /// The local host's dotted IPv4 address, found by send.
    const COLstring& localAddress() const;

    /// Writes a command and CR LF to the server and starts the wait for its reply.
    void writeCommand(const COLstring& command);

    /// How long to wait for each reply, in milliseconds (DefaultReplyTimeout at first).
    uint32_t replyTimeout() const;
    void setReplyTimeout(uint32_t milliseconds);
    /// Ends a session whose server has not replied within the reply time-out: logs it (unless
    /// only the reply to QUIT was missing) and closes the connection, which signals the done
    /// event. Returns false, doing nothing, while the server still has time. Any thread.
    bool endIfOverdue();
    /// Ends the session at once, whatever it waits for, and logs nothing; the done event is
    /// signalled. Returns whether the mail was still on its way then (not yet taken by the
    /// server, no failure logged): it was not sent, and saying so is the caller's. Any thread.
    bool abandon();

    /// Reported errors of the connection go to handleError; a reset before the mail was
    /// accepted is logged as the server's close, followed by the socket's text.
    void onError(const NETexception& error) override;
    /// The session is over: no state, and the done event is signalled. A close before the mail
    /// was accepted, with no failure logged yet, is logged as one.
    void onDisconnect() override;
    /// Reads the reply data and takes the session one step on for each complete reply.
    void onReadable() override;

private:
    /// Takes the first complete reply (up to the end of its last line) out of the reply text;
    /// false when none is complete yet.
    bool takeReply(COLstring& reply);
    /// Whether a session in the state is still on its way to the mail's acceptance, with no
    /// failure logged.
    bool isMailPending(const SMTclientState* state) const;

    struct Member;
    std::unique_ptr<Member> pMember;
};

/// The base64 text (RFC 4648, "=" padding, no line breaks) of the bytes, followed by one zero
/// byte; the buffer's size is 4 * ((length + 2) / 3) + 1.
COLsimpleBuffer SMTbase64Encode(const unsigned char* data, unsigned length);
