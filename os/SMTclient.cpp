// SMTclient.cpp - an SMTP client connection that delivers one message.
#include "SMTclient.h"

#include "COLerror.h"
#include "COLlocker.h"
#include "COLostream.h"
#include "MTevent.h"
#include "NETexception.h"
#include "NETfunctions.h"
#include "SMTclientState.h"
#include "SMTmessage.h"

#include "PLTerror.h"

#include <atomic>
#include <chrono>

namespace {

// Runs one SMTP session as a state machine driven by the connection's callbacks. send checks the
// message, sets the deadline and the first state, and connects. From then on onReadable collects
// bytes, cuts out complete replies and lets the current state judge each one and choose the next
// state, whose send writes the next command. A null state means that no session is running.
// onDisconnect signals the done event for a connection that has ended; send signals it itself when
// it gives up before connecting.
const char ClosedEarly[] = "The SMTP server closed the connection before the mail was sent.";

// The steady clock does not jump when the system time is changed, so deadlines built from it stay
// valid.
int64_t nowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// Whether the text holds a byte that would let it break out of its command or header line.
bool hasControlByte(const COLstring& text) {
    for (uint32_t i = 0; i < text.size(); ++i) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // count as control bytes.
        unsigned char byte = static_cast<unsigned char>(text.c_str()[i]);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
    }
    return false;
}

bool isBadAddress(const COLstring& address) {
    if (hasControlByte(address)) {
        return true;
    }
    // SMTP commands put the address between angle brackets, so one inside it would end the address
    // early. An empty address passes both checks.
    for (uint32_t i = 0; i < address.size(); ++i) {
        char byte = address.c_str()[i];
        if (byte == '<' || byte == '>') {
            return true;
        }
    }
    return false;
}

/// Why the message cannot go on the wire; empty when it can.
COLstring refusal(const SMTmessage& message) {
    COLstring reason;
    // Keeps the first reason found: once one is set, later addresses no longer replace it.
    auto refuseAddress = [&reason](const COLstring& address) {
        if (reason.size() == 0 && isBadAddress(address)) {
            reason = "Cannot send mail: the address \"";
            reason += SMTclientState::printable(address);
            reason += "\" holds a control byte or an angle bracket.";
        }
    };
    refuseAddress(message.from());
    for (unsigned i = 0; i < message.countOfRecipient(); ++i) {
        refuseAddress(message.recipient(i));
    }
    if (reason.size() == 0 && hasControlByte(message.subject())) {
        reason = "Cannot send mail: the subject holds a control byte.";
    }
    return reason;
}

} // namespace

// Callbacks and calls from other threads share this state, hence the atomics. RecipientIndex,
// Authenticated and Failed are never set back, so one client serves one message.
struct SMTclient::Member {
    std::atomic<SMTclientState*> State{nullptr};
    COLstring Reply;
    COLstring LocalAddress;
    const SMTmessage* Message = nullptr;
    COLostream* ErrorLog = nullptr;
    COLostream* SessionLog = nullptr;
    MTevent* Done = nullptr;
    uint32_t RecipientIndex = 0;
    bool Authenticated = false;
    bool StartTlsOffered = false;
    std::atomic<uint32_t> ReplyTimeout{DefaultReplyTimeout};
    /// When the reply now awaited is overdue (steady clock, milliseconds).
    std::atomic<int64_t> Deadline{0};
    /// Whether a failure of this session has been logged.
    std::atomic<bool> Failed{false};
};

SMTclient::SMTclient(MTevent* done, COLostream* errorLog, COLostream* sessionLog) : pMember(new Member) {
    pMember->Done = done;
    pMember->ErrorLog = errorLog;
    pMember->SessionLog = sessionLog;
}

SMTclient::~SMTclient() {
    // Both steps must come before pMember is destroyed, since a handler still running on the
    // network thread would use it.
    disconnect();
    waitUntilUnused();
}

void SMTclient::send(const SMTmessage& message) {
    COLstring reason = refusal(message);
    if (reason.size() != 0) {
        logError(reason);
        // No connection is made on this path, so onDisconnect will not signal the event; without
        // this a waiting caller would hang.
        pMember->Done->signal();
        return;
    }
    try {
        pMember->LocalAddress = NETlocalAddress();
    } catch (const COLerror& error) {
        if (pMember->ErrorLog) {
            *pMember->ErrorLog << error.Description();
            pMember->ErrorLog->newline();
            pMember->ErrorLog->flush();
        }
        // Set by hand because this path writes to the log directly instead of through logError.
        pMember->Failed = true;
        pMember->Done->signal();
        return;
    }
    pMember->Message = &message;
    // The deadline is set before the state, because endIfOverdue ignores a session without a
    // state; the other way round, it could see the initial deadline of 0 and end the session at
    // once.
    pMember->Deadline = nowMilliseconds() + pMember->ReplyTimeout;
    pMember->State = &SMTclientStateConnecting::instance();
    logLine("");
    logLine("Connecting to SMTP server...");
    // Held so that the network thread's first log lines come after this one.
    COLlocker locker(lock());
    connect(message.server(), message.port());
    logLine("Connection successful");
}

void SMTclient::readReply() {
    char piece[1024];
    uint32_t got;
    do {
        // A full piece of 1024 bytes may mean that more is waiting, so reading goes on until a
        // shorter one arrives. In each piece the text is cut at the first zero byte and the rest
        // of that piece is dropped.
        got = read(piece, sizeof piece);
        uint32_t length = 0;
        while (length < got && piece[length] != '\0') {
            ++length;
        }
        pMember->Reply.append(length, piece);
    } while (got == sizeof piece);
}

// Scans line by line for the end of a reply. With "250-a" CR LF "250 OK" CR LF, the first line has
// a hyphen at index 3 and is passed over; the second has a blank there, so all 15 bytes are taken
// as one reply. Bytes of a following reply stay for the next call.
bool SMTclient::takeReply(COLstring& reply) {
    const char* text = pMember->Reply.c_str();
    uint32_t size = pMember->Reply.size();
    uint32_t lineStart = 0;
    for (uint32_t i = 0; i < size; ++i) {
        if (text[i] != '\n') {
            continue;
        }
        uint32_t lineLength = i - lineStart;
        // The CR is left out of the length so that a bare code such as "250" counts as 3; a line
        // ending in LF alone works too.
        if (lineLength > 0 && text[i - 1] == '\r') {
            --lineLength;
        }
        // The last line of a reply has a blank after its code, or the code alone.
        if (lineLength == 3 || (lineLength > 3 && text[lineStart + 3] == ' ')) {
            reply = pMember->Reply.substr(0, i + 1);
            pMember->Reply.remove(0, i + 1);
            return true;
        }
        lineStart = i + 1;
    }
    return false;
}

void SMTclient::handleError(const COLerror& error) {
    logError(error.Description());
    // An error reported before send has set a message, or after the connection is gone, is only
    // logged.
    if (isConnected() && pMember->Message) {
        pMember->State = &SMTclientStateQuit::instance();
        SMTclientStateQuit::instance().send(*pMember->Message, *this);
    }
}

void SMTclient::logLine(const COLstring& text) {
    if (pMember->SessionLog) {
        *pMember->SessionLog << text;
        pMember->SessionLog->newline();
        pMember->SessionLog->flush();
    }
}

void SMTclient::logError(const COLstring& description) {
    // Set even without an error log, because isMailPending relies on it to keep one failure from
    // being reported twice.
    pMember->Failed = true;
    if (pMember->ErrorLog) {
        pMember->ErrorLog->newline();
        *pMember->ErrorLog << description;
        pMember->ErrorLog->newline();
        pMember->ErrorLog->newline();
        pMember->ErrorLog->flush();
    }
}

uint32_t SMTclient::recipientIndex() const { return pMember->RecipientIndex; }
void SMTclient::nextRecipient() { ++pMember->RecipientIndex; }
bool SMTclient::isAuthenticated() const { return pMember->Authenticated; }
void SMTclient::setAuthenticated() { pMember->Authenticated = true; }
bool SMTclient::isStartTlsOffered() const { return pMember->StartTlsOffered; }
void SMTclient::setStartTlsOffered(bool offered) { pMember->StartTlsOffered = offered; }

void SMTclient::startTls() {
    // Must happen before the handshake, or onReadable could take leftover plain text for a reply
    // received under TLS.
    pMember->Reply.clear();
    NETconnection::startTls();
}
const COLstring& SMTclient::localAddress() const { return pMember->LocalAddress; }

void SMTclient::writeCommand(const COLstring& command) {
    // The wait is restarted before writing, so a fast reply or a check from another thread never
    // meets the previous command's deadline.
    pMember->Deadline = nowMilliseconds() + pMember->ReplyTimeout;
    write(command.c_str(), command.size());
    write("\r\n", 2);
}

uint32_t SMTclient::replyTimeout() const { return pMember->ReplyTimeout; }
void SMTclient::setReplyTimeout(uint32_t milliseconds) { pMember->ReplyTimeout = milliseconds; }

bool SMTclient::endIfOverdue() {
    {
        COLlocker locker(lock());
        SMTclientState* state = pMember->State;
        // With a time-out of 300000, a command written at 1000000 is overdue from 1300000 on; at
        // 1299999 this still returns false.
        if (!state || nowMilliseconds() < pMember->Deadline) {
            return false;
        }
        // In the quit state the outcome is already settled, so a missing reply there is not logged
        // as a failure.
        if (state != &SMTclientStateQuit::instance()) {
            logLine("Error received - see error log.");
            COLstring description = "The SMTP server did not reply within ";
            COLostream text(description);
            text << pMember->ReplyTimeout / 1000 << " seconds.";
            text.flush();
            // Logging sets Failed before the disconnect below, so onDisconnect does not add a
            // second message about an early close.
            logError(description);
        }
    }
    disconnect();
    return true;
}

bool SMTclient::abandon() {
    bool pending;
    {
        // Replies are taken under the lock: the session cannot move on between the question and
        // its end, and with no state left the close is not logged as the server's.
        COLlocker locker(lock());
        // The exchange takes the state away in one step; onDisconnect then finds null and only
        // signals the event.
        pending = isMailPending(pMember->State.exchange(nullptr));
    }
    disconnect();
    return pending;
}

bool SMTclient::isMailPending(const SMTclientState* state) const {
    // Pending needs all three: a running session, a state other than quit and no logged failure.
    return state && state != &SMTclientStateQuit::instance() && !pMember->Failed;
}

void SMTclient::onError(const NETexception& error) {
    // A server that has already closed answers the next command with a reset: that is its close
    // all the same, and the connection is gone, so no QUIT follows.
    if (error.Code() == PLT_WSAECONNRESET && isMailPending(pMember->State)) {
        COLstring description = ClosedEarly;
        COLostream text(description);
        text << newline << error.Description();
        text.flush();
        // The state is left in place; Failed, set here, keeps onDisconnect from reporting the same
        // close again.
        logError(description);
        return;
    }
    handleError(error);
}

void SMTclient::onDisconnect() {
    // A server that drops the session before the mail is through must not pass for a delivery.
    if (isMailPending(pMember->State.exchange(nullptr))) {
        logError(ClosedEarly);
    }
    pMember->Done->signal();
}

void SMTclient::onReadable() {
    readReply();
    COLstring reply;
    // One read may bring several replies, or only part of one. The state is tested each time round
    // because handling a reply can end the session.
    while (pMember->State && takeReply(reply)) {
        try {
            SMTclientState* state = pMember->State;
            // False keeps the current state, which then also gets the next reply.
            if (state->response(reply, *this)) {
                SMTclientState* next = state->next(*pMember->Message, *this);
                // The new state is stored before its send runs, so that an error thrown by that
                // send replaces it with the quit state and not the other way round.
                pMember->State = next;
                // A null next state is the normal end of the dialogue: the state is already
                // cleared, so the close is not taken for an early one.
                if (!next) {
                    close();
                    return;
                }
                next->send(*pMember->Message, *this);
            }
        } catch (const COLerror& error) {
            logLine("Error received - see error log.");
            handleError(error);
        }
    }
    // Complete replies have been taken out by now, so what is left is an unfinished one. It is
    // cleared so that the reply to QUIT is not appended to it.
    if (pMember->State && pMember->Reply.size() > MaxReplySize) {
        pMember->Reply.clear();
        logLine("Error received - see error log.");
        handleError(COLerror("The SMTP server's reply is too long.", 0x80000100));
    }
}

COLsimpleBuffer SMTbase64Encode(const unsigned char* data, unsigned length) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Each started group of three bytes gives four characters, plus the final zero: 1 byte needs
    // 5, 3 bytes need 5 and 4 bytes need 9.
    COLsimpleBuffer buffer(4 * ((length + 2) / 3) + 1);
    unsigned char* out = buffer.data();
    for (unsigned i = 0; i < length; i += 3) {
        unsigned remaining = length - i;
        // Up to three bytes are packed into 24 bits and read back as four 6-bit indexes. The
        // single byte 0x4D gives 19, 16 and two pads, so the text is TQ==.
        uint32_t group = static_cast<uint32_t>(data[i]) << 16;
        if (remaining > 1) {
            group |= static_cast<uint32_t>(data[i + 1]) << 8;
        }
        if (remaining > 2) {
            group |= data[i + 2];
        }
        *out++ = alphabet[(group >> 18) & 0x3F];
        *out++ = alphabet[(group >> 12) & 0x3F];
        *out++ = remaining > 1 ? alphabet[(group >> 6) & 0x3F] : '=';
        *out++ = remaining > 2 ? alphabet[group & 0x3F] : '=';
    }
    *out = 0;
    return buffer;
}
