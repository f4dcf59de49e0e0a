// SMTclientState.cpp - the steps of an SMTP session.
#include "SMTclientState.h"

#include "COLdateTime.h"
#include "COLerror.h"
#include "COLostream.h"
#include "COLrefHashTable.h"
#include "COLsimpleBuffer.h"
#include "NETexception.h"
#include "SMTclient.h"
#include "SMTmessage.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// The table is built by the first caller and kept on the heap without ever being deleted, so a
// lookup made while the process exits still finds it. C++ runs the initialiser of a local static
// once, even when two threads arrive together.
const COLrefHashTable<COLstring, COLstring>& replyTable() {
    static const auto* table = [] {
        auto* built = new COLrefHashTable<COLstring, COLstring>(31);
        static const char* const entries[][2] = {
            {"220 ", "Service ready."},
            {"221 ", "Service closing transmission channel."},
            {"235 ", "Successful Authentication."},
            {"250 ", "Requested mail action okay, completed."},
            {"251 ", "User not local; will forward to <forward-path>."},
            {"354 ", "Start mail input; end with <CRLF>.<CRLF>"},
            {"450 ", "Requested mail action not taken: mailbox unavailable."},
            {"451 ", "Requested action aborted: local error in processing."},
            {"452 ", "Requested action not taken: insufficient system storage."},
            {"500 ", "Syntax error, command unrecognized."},
            {"501 ", "Syntax error in parameters or arguments."},
            {"502 ", "Command not implemented (see section 4.2.4)."},
            {"503 ", "Bad sequence of commands."},
            {"504 ", "Command parameter not implemented."},
            {"535 ", "Provided authentication rejected."},
            {"550 ", "Requested action not taken: mailbox unavailable."},
            {"551 ", "User not local; please try <forward-path>."},
            {"552 ", "Requested mail action aborted: exceeded storage allocation."},
            {"553 ", "Requested action not taken: mailbox name not allowed."},
            {"554 ", "Transaction failed."},
        };
        // Each key ends in a blank because codeOf() produces that form; a key without the blank
        // would never be found.
        for (const auto& entry : entries) {
            built->setValue(entry[0], entry[1]);
        }
        return built;
    }();
    return *table;
}

/// The reply's code as three digits and a blank.
COLstring codeOf(const COLstring& reply) {
    // Only the front of the reply counts, so "250-first line" and "250 done" both give "250 ". A
    // reply shorter than three characters is taken whole: "25" becomes "25 ", which matches no
    // code.
    COLstring code = reply.size() >= 3 ? reply.substr(0, 3) : reply;
    code += ' ';
    return code;
}

COLstring logText(const SMTclientState& state, const char* text) {
    COLstring line = state.name();
    line += text;
    return line;
}

/// The body with every line end made CR LF and every line that begins with "." given one more.
COLstring transparentBody(const COLstring& body) {
    // For example, "a\n.b" becomes "a\r\n..b". The result gets no line end of its own, so the
    // caller has to add one before the closing dot.
    COLstring out;
    const char* data = body.c_str();
    uint32_t size = body.size();
    // True at the start as well, so a dot that opens the body is doubled like one after a line
    // end.
    bool lineStart = true;
    for (uint32_t i = 0; i < size; ++i) {
        char byte = data[i];
        if (byte == '\r' || byte == '\n') {
            // CR LF counts as one line end, so its LF is skipped here. A lone CR or a lone LF is
            // also a line end, which makes "\n\r" two of them.
            if (byte == '\r' && i + 1 < size && data[i + 1] == '\n') {
                ++i;
            }
            out += "\r\n";
            lineStart = true;
            continue;
        }
        // SMTP ends the mail at a line holding just a dot, so an undoubled one in the body would
        // cut the message short. The receiving server takes the extra dot off again.
        if (lineStart && byte == '.') {
            out += '.';
        }
        out += byte;
        lineStart = false;
    }
    return out;
}

} // namespace

// Both pointers are kept as they are, not copied, so they must outlive the state. The states here
// pass string literals.
SMTclientState::SMTclientState(const char* name, const char* affirmative)
    : Name(name), Affirmative(affirmative) {}

SMTclientState::~SMTclientState() = default;

const char* SMTclientState::name() const { return Name; }

COLstring SMTclientState::printable(const COLstring& text) {
    static const char digits[] = "0123456789ABCDEF";
    COLstring shown;
    for (uint32_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that bytes from 0x80 up are not negative where char is signed; they would
        // then pass the test for control bytes. As it is, they are copied unchanged.
        unsigned char byte = static_cast<unsigned char>(text.c_str()[i]);
        if ((byte < 0x20 && byte != '\r' && byte != '\n' && byte != '\t') || byte == 0x7F) {
            shown += "\\x";
            // The high four bits give the first digit and the low four the second: 0x1B is shown
            // as \x1B.
            shown += digits[byte >> 4];
            shown += digits[byte & 0x0F];
        } else {
            shown += static_cast<char>(byte);
        }
    }
    return shown;
}

// The code must include its trailing blank, since codeOf() puts one on the reply's code before the
// two are compared.
bool SMTclientState::hasReply(const COLstring& code, const COLstring& reply) {
    return codeOf(reply).compare(code) == 0;
}

COLstring SMTclientState::replyText(const COLstring& code) {
    const COLstring* text = replyTable().findValue(code);
    return text ? *text : COLstring();
}

// The default accepts a single code. A state that accepts more overrides this, and response()
// picks up the override through the virtual call.
bool SMTclientState::isAffirmative(const COLstring& reply) const { return hasReply(Affirmative, reply); }

// The reply is logged before it is judged, so the session log holds it even when the step fails.
// This version never returns false: it returns true or throws.
bool SMTclientState::response(const COLstring& reply, SMTclient& client) {
    COLstring line = logText(*this, ": Processing server response: [");
    line += printable(reply);
    line += "]";
    client.logLine(line);
    if (isAffirmative(reply)) {
        client.logLine(logText(*this, ": Affirmative response."));
        return true;
    }
    client.logLine(logText(*this, ": Negative response."));
    // The text depends on the code alone, not on the step. A 250 in answer to DATA, where 354 is
    // needed, therefore fails with the table's text for 250.
    COLstring description = replyText(codeOf(reply));
    // A code that the table lacks, such as 421, comes back as an empty text and gets this general
    // one.
    if (description.size() == 0) {
        description = "Unexpected reply";
    }
    description += "\r\n";
    description += printable(reply);
    throw COLerror(description, 0x80000100);
}

SMTclientStateConnecting::SMTclientStateConnecting() : SMTclientState("Connecting", "220 ") {}

// The instances below are never destroyed: see the header.
SMTclientStateConnecting& SMTclientStateConnecting::instance() {
    static SMTclientStateConnecting* const state = new SMTclientStateConnecting;
    return *state;
}

void SMTclientStateConnecting::send(const SMTmessage&, SMTclient&) {}

SMTclientState* SMTclientStateConnecting::next(const SMTmessage&, SMTclient&) {
    return &SMTclientStateHello::instance();
}

SMTclientStateHello::SMTclientStateHello() : SMTclientState("Hello", "250 ") {}

SMTclientStateHello& SMTclientStateHello::instance() {
    static SMTclientStateHello* const state = new SMTclientStateHello;
    return *state;
}

void SMTclientStateHello::send(const SMTmessage&, SMTclient& client) {
    client.logLine("Hello: Sending EHLO");
    COLstring command = "EHLO [";
    command += client.localAddress();
    command += "]";
    client.writeCommand(command);
}

bool SMTclientStateHello::response(const COLstring& reply, SMTclient& client) {
    if (!SMTclientState::response(reply, client)) {
        return false;
    }
    // Reached after a positive reply only, because the base throws on any other. Every EHLO sets
    // the flag anew, so the answer given after TLS has started replaces the earlier one.
    client.setStartTlsOffered(offersExtension(reply, "STARTTLS"));
    return true;
}

bool SMTclientStateHello::offersExtension(const COLstring& reply, const char* keyword) {
    const size_t length = std::strlen(keyword);
    const char* const end = reply.c_str() + reply.size();
    // The first line greets; each later one is the code, a hyphen or a blank, and an extension
    // with its parameters.
    const char* line = std::find(reply.c_str(), end, '\n');
    // At the top of each pass, line stands on the LF before the next line or at the end of the
    // reply. A reply of one line has no LF and so offers nothing.
    while (line != end) {
        ++line;
        const char* const lineEnd = std::find(line, end, '\n');
        // The code and its separator take four characters. A shorter line has no keyword, and line
        // + 4 could point past its end.
        if (lineEnd - line > 4) {
            const char* const word = line + 4;
            const char* wordEnd = word;
            while (wordEnd != lineEnd && *wordEnd != ' ' && *wordEnd != '\r') {
                ++wordEnd;
            }
            // The lengths are compared first, so a longer word that merely begins with the keyword
            // does not match, and strncasecmp stays inside the word.
            if (static_cast<size_t>(wordEnd - word) == length && strncasecmp(word, keyword, length) == 0) {
                return true;
            }
        }
        line = lineEnd;
    }
    return false;
}

// EHLO is answered up to three times in a session. With a password and STARTTLS on offer, the
// first pass leads to TLS, the second to AUTH and the third to the mail. Without a password, the
// second pass goes straight to the mail.
SMTclientState* SMTclientStateHello::next(const SMTmessage& message, SMTclient& client) {
    // Before AUTH (or before the mail, without a password) the session decides on TLS, once.
    if (!client.isAuthenticated()) {
        // Tested before the offer, so a server that still lists STARTTLS on an encrypted
        // connection does not send the session round again.
        if (client.isEncrypted()) {
            client.logLine("Hello: The connection is encrypted.");
        } else if (client.isStartTlsOffered()) {
            return &SMTclientStateStartTls::instance();
        } else {
            client.logLine("Hello: The server does not offer STARTTLS; the connection is not encrypted.");
            // Without a password there is nothing to protect at this point, and the mail goes on
            // unencrypted.
            if (message.password().size() != 0) {
                throw NETexception(&client,
                                   COLstring("The SMTP server does not offer STARTTLS; the password was not "
                                             "sent over an unencrypted connection."),
                                   0x80000100);
            }
        }
    }
    // The authenticated flag keeps the EHLO that follows AUTH from leading to a second AUTH.
    if (message.password().size() != 0 && !client.isAuthenticated()) {
        return &SMTclientStateAuthorizing::instance();
    }
    return &SMTclientStateMailFrom::instance();
}

SMTclientStateStartTls::SMTclientStateStartTls() : SMTclientState("Starting TLS", "220 ") {}

SMTclientStateStartTls& SMTclientStateStartTls::instance() {
    static SMTclientStateStartTls* const state = new SMTclientStateStartTls;
    return *state;
}

void SMTclientStateStartTls::send(const SMTmessage&, SMTclient& client) {
    client.logLine("Starting TLS: Sending STARTTLS");
    client.writeCommand("STARTTLS");
}

SMTclientState* SMTclientStateStartTls::next(const SMTmessage&, SMTclient& client) {
    // Called only after the server's 220, since a TLS handshake must not begin before the server
    // has agreed. Going back to EHLO is needed because what the server offered before TLS no
    // longer counts.
    client.startTls();
    return &SMTclientStateHello::instance();
}

SMTclientStateAuthorizing::SMTclientStateAuthorizing() : SMTclientState("Authorizing", "235 ") {}

SMTclientStateAuthorizing& SMTclientStateAuthorizing::instance() {
    static SMTclientStateAuthorizing* const state = new SMTclientStateAuthorizing;
    return *state;
}

// AUTH PLAIN joins three fields with NUL bytes: the identity to act as, the identity that logs in,
// and the password. User "bob" with password "pw" gives bob, NUL, bob, NUL, pw, which is 10 bytes
// before encoding.
void SMTclientStateAuthorizing::send(const SMTmessage& message, SMTclient& client) {
    client.logLine("Authorizing: Sending AUTH PLAIN");
    COLstring credentials;
    credentials.append(message.userName().size(), message.userName().c_str());
    credentials += '\0';
    credentials.append(message.userName().size(), message.userName().c_str());
    credentials += '\0';
    credentials.append(message.password().size(), message.password().c_str());
    // The length is passed explicitly because the credentials contain NUL bytes; taken as a C
    // string they would end after the first user name.
    COLsimpleBuffer encoded =
        SMTbase64Encode(reinterpret_cast<const unsigned char*>(credentials.c_str()), credentials.size());
    COLstring command = "AUTH PLAIN ";
    command += reinterpret_cast<const char*>(encoded.data());
    client.writeCommand(command);
}

SMTclientState* SMTclientStateAuthorizing::next(const SMTmessage&, SMTclient& client) {
    // Must be set before the next EHLO is answered, as SMTclientStateHello::next() reads it to
    // choose between AUTH and the mail.
    client.setAuthenticated();
    return &SMTclientStateHello::instance();
}

SMTclientStateMailFrom::SMTclientStateMailFrom() : SMTclientState("Mail From", "250 ") {}

SMTclientStateMailFrom& SMTclientStateMailFrom::instance() {
    static SMTclientStateMailFrom* const state = new SMTclientStateMailFrom;
    return *state;
}

void SMTclientStateMailFrom::send(const SMTmessage& message, SMTclient& client) {
    client.logLine("Mail From: Sending MAIL FROM");
    COLstring command = "MAIL FROM:<";
    command += message.from();
    command += ">";
    client.writeCommand(command);
}

SMTclientState* SMTclientStateMailFrom::next(const SMTmessage&, SMTclient&) {
    return &SMTclientStateRcptTo::instance();
}

SMTclientStateRcptTo::SMTclientStateRcptTo() : SMTclientState("Rcpt To", "250 ") {}

SMTclientStateRcptTo& SMTclientStateRcptTo::instance() {
    static SMTclientStateRcptTo* const state = new SMTclientStateRcptTo;
    return *state;
}

void SMTclientStateRcptTo::send(const SMTmessage& message, SMTclient& client) {
    client.logLine("Rctp To: Sending RCTP TO");
    // The client holds the position in the recipient list, since the state is shared between
    // sessions. A message without recipients fails here, with index 0 against a count of 0.
    if (client.recipientIndex() >= message.countOfRecipient()) {
        throw COLerror("Sending message to invalid recipient index.", 0x80000100);
    }
    COLstring command = "RCPT TO:<";
    command += message.recipient(client.recipientIndex());
    command += ">";
    // The index moves on when the command is sent, so in next() it already names the following
    // recipient. With two recipients it is 1 after the first command, which repeats this state,
    // and 2 after the second, which leads to DATA.
    client.nextRecipient();
    client.writeCommand(command);
}

// With 251 the server takes the mail and forwards it. Any other code makes response() throw, so
// one refused recipient stops the whole message before DATA.
bool SMTclientStateRcptTo::isAffirmative(const COLstring& reply) const {
    return hasReply("250 ", reply) || hasReply("251 ", reply);
}

SMTclientState* SMTclientStateRcptTo::next(const SMTmessage& message, SMTclient& client) {
    if (client.recipientIndex() < message.countOfRecipient()) {
        return &SMTclientStateRcptTo::instance();
    }
    return &SMTclientStateDataStart::instance();
}

SMTclientStateDataStart::SMTclientStateDataStart() : SMTclientState("Data Start", "354 ") {}

SMTclientStateDataStart& SMTclientStateDataStart::instance() {
    static SMTclientStateDataStart* const state = new SMTclientStateDataStart;
    return *state;
}

void SMTclientStateDataStart::send(const SMTmessage&, SMTclient& client) {
    client.logLine("Data Start: Sending DATA");
    client.writeCommand("DATA");
}

SMTclientState* SMTclientStateDataStart::next(const SMTmessage&, SMTclient&) {
    return &SMTclientStateSendingData::instance();
}

SMTclientStateSendingData::SMTclientStateSendingData() : SMTclientState("Sending Data", "250 ") {}

SMTclientStateSendingData& SMTclientStateSendingData::instance() {
    static SMTclientStateSendingData* const state = new SMTclientStateSendingData;
    return *state;
}

// Headers, body and closing dot are built as one string and written in a single call. The server's
// 250 therefore answers the message as a whole.
void SMTclientStateSendingData::send(const SMTmessage& message, SMTclient& client) {
    client.logLine("Sending Data: Sending message content");
    COLstring content = "Date: ";
    content += COLdateTime::currentTime().Format("%d %b %Y %H:%M:%S %z");
    content += "\r\nFrom: ";
    content += message.from();
    content += "\r\nTo: ";
    // All recipients go into one To header, separated by a comma and a blank, so each of them can
    // see the others.
    for (unsigned i = 0; i < message.countOfRecipient(); ++i) {
        if (i != 0) {
            content += ", ";
        }
        content += message.recipient(i);
    }
    content += "\r\nSubject: ";
    content += message.subject();
    // The first CR LF ends the Subject line and the second makes the empty line that separates
    // headers from body.
    content += "\r\n\r\n";
    content += transparentBody(message.body());
    // The CR LF puts the dot on a line of its own even when the body does not end in a line end; a
    // body that does gains an empty line. The dot's own line end is left off, as with the other
    // commands given to writeCommand().
    content += "\r\n.";
    client.writeCommand(content);
}

SMTclientState* SMTclientStateSendingData::next(const SMTmessage&, SMTclient&) {
    return &SMTclientStateQuit::instance();
}

SMTclientStateQuit::SMTclientStateQuit() : SMTclientState("Quit", "221 ") {}

SMTclientStateQuit& SMTclientStateQuit::instance() {
    static SMTclientStateQuit* const state = new SMTclientStateQuit;
    return *state;
}

// Replaces the base version without calling it, because that one would throw on anything but 221
// and report a failure after the server had already taken the mail.
bool SMTclientStateQuit::response(const COLstring& reply, SMTclient& client) {
    // The mail is delivered or already failed; whatever the server says now only ends the session.
    COLstring line = logText(*this, ": Processing server response: [");
    line += printable(reply);
    line += "]";
    client.logLine(line);
    return true;
}

void SMTclientStateQuit::send(const SMTmessage&, SMTclient& client) {
    client.logLine("Quit: Sending QUIT");
    // On a connection that is already closed, the step is logged but nothing is written.
    if (client.isConnected()) {
        client.writeCommand("QUIT");
    }
}

// Null tells the caller that no state follows; every other state returns an instance.
SMTclientState* SMTclientStateQuit::next(const SMTmessage&, SMTclient&) { return nullptr; }
