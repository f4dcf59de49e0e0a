// SMTclientTest.cpp - the SMTP dialogue against a scripted server, the mail queue and base64.
#include "SMTclient.h"
#include "COLostream.h"
#include "COLsimpleBuffer.h"
#include "COLstring.h"
#include "NETfunctions.h"
#include "NETsocketDispatcher.h"
#include "SMTclientState.h"
#include "SMTmailQueue.h"
#include "SMTmessage.h"
#include "SMTtestPeer.h"
#include "TestTlsCertificates.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace {

/// A log that keeps what is written to it, with line feeds as line ends.
struct TextLog {
    // The stream's initializer has already run when this body sets the line end. The tests below
    // compare whole logs and count on a bare line feed.
    TextLog() { Stream.setNewLine("\n"); }
    std::string text() const { return std::string(Text.c_str(), Text.size()); }
    COLstring Text;
    // Declared after Text, on which it is built.
    COLostream Stream{Text};
};

// One recipient and no credentials, so the client's commands are exactly those that deliver()
// answers.
SMTmessage messageTo(unsigned short port, const char* subject = "Test") {
    return SMTmessage("from@example.org", "a@example.org", subject, "Hello", "127.0.0.1", port, nullptr,
                      nullptr);
}

/// The server's side of a delivery to one recipient once the client has been greeted; what the
/// client sent is kept.
void deliverAfterHello(SMTtestSession& session) {
    // The reads take MAIL FROM, RCPT TO and DATA in turn, and the last one takes QUIT. A mail with
    // more recipients or with a password needs a script of its own, or the replies would fall
    // behind the commands.
    session.readLine();
    session.send("250 ok\r\n");
    session.readLine();
    session.send("250 ok\r\n");
    session.readLine();
    session.send("354 go on\r\n");
    // The content ends at the first line holding just a dot. A dot that starts a line of the body
    // is doubled by the client, so the body cannot end the read early.
    session.readUntil("\r\n.\r\n");
    session.send("250 queued\r\n");
    session.readLine();
    session.send("221 bye\r\n");
    session.waitForClose();
}

/// The server's side of a plain delivery to one recipient.
void deliver(SMTtestSession& session) {
    session.send("220 ready\r\n");
    session.readLine();
    // A reply of one line offers no extension, so the client sees no STARTTLS. This script
    // therefore suits mails sent without a password.
    session.send("250 hello\r\n");
    deliverAfterHello(session);
}

/// The EHLO command the client sends, with its line end.
std::string helloCommand() { return "EHLO [" + std::string(NETlocalAddress().c_str()) + "]\r\n"; }

/// Whether the error log holds exactly the report of a server that closed before the mail was
/// through: alone after an orderly close, followed by the socket's text after a reset.
bool isClosedEarlyLog(const std::string& log, unsigned short port) {
    const std::string closed = "\nThe SMTP server closed the connection before the mail was sent.\n";
    if (log == closed + "\n") {
        return true;
    }
    // The port is part of the socket's text, so the expected ending is built for each peer.
    const std::string socket =
        "Socket: Client connection to 127.0.0.1 on port " + std::to_string(port) + "\n\n\n";
    // A log after a reset reads: the closed line, "Failed " with the socket's own text, then the
    // connection line. The middle varies and is not compared. The size is checked before the
    // subtraction, which would otherwise wrap around for a short log, and it also keeps start and
    // ending from overlapping.
    return log.compare(0, closed.size(), closed) == 0 && log.size() >= closed.size() + socket.size() &&
           log.compare(log.size() - socket.size(), socket.size(), socket) == 0 &&
           log.find("Failed ") == closed.size();
}

/// What the client sent inside DATA, without the Date header's value.
std::string withoutDate(const std::string& transcript) {
    // "DATA\r\nDate: Mon, 1 Jan\r\nFrom: x" becomes "DATA\r\nDate: *\r\nFrom: x". Just the first
    // match is replaced. The header must be complete, since substr throws when no line end is
    // found.
    std::string::size_type date = transcript.find("Date: ");
    if (date == std::string::npos) {
        return transcript;
    }
    std::string::size_type end = transcript.find("\r\n", date);
    return transcript.substr(0, date) + "Date: *" + transcript.substr(end);
}

} // namespace

TEST(SMTbase64, EncodesGroupsAndPadding) {
    // The cases cover an empty input, one, two and three bytes, and thus two, one and no padding
    // characters. The length 16 is given explicitly because the text holds null bytes, at which a
    // plain literal would end.
    struct Case {
        std::string in, out;
    } cases[] = {{"", ""},
                 {"a", "YQ=="},
                 {"ab", "YWI="},
                 {"abc", "YWJj"},
                 {std::string("user\0user\0secret", 16), "dXOgwiI0l3PdFGYeC0FpmG=="},
                 {"\xff\xfe\xfd", "//79"}};
    for (const Case& c : cases) {
        COLsimpleBuffer encoded =
            SMTbase64Encode(reinterpret_cast<const unsigned char*>(c.in.data()), c.in.size());
        // Four characters for each group of three bytes begun, and one for the closing zero. Two
        // bytes give 4 * (4 / 3) + 1 = 5, sixteen give 4 * (18 / 3) + 1 = 25, and an empty input
        // gives 1. The assertion stops the test before the data is read as a C string.
        ASSERT_EQ(4 * ((c.in.size() + 2) / 3) + 1, encoded.size()) << c.in;
        EXPECT_EQ(c.out, std::string(reinterpret_cast<const char*>(encoded.data()))) << c.in;
        EXPECT_EQ(0, encoded.data()[encoded.size() - 1]);
    }
}

TEST(SMTmessage, CopyHasItsOwnRecipients) {
    COLstring user = "user";
    SMTmessage original("f@x", "a@x", "s", "b", "host", 25, &user, nullptr);
    SMTmessage copy(original);
    // Added to the copy only; if the two shared their list, the original would count two
    // recipients as well.
    copy.addRecipient("b@x");
    EXPECT_EQ(1u, original.countOfRecipient());
    ASSERT_EQ(2u, copy.countOfRecipient());
    EXPECT_STREQ("b@x", copy.recipient(1).c_str());
    EXPECT_STREQ("user", copy.userName().c_str());
    // A null password reads back as an empty string, so the accessor can be used without a check.
    EXPECT_EQ(0u, copy.password().size());
    EXPECT_EQ(25, copy.port());
}

TEST(SMTclientThreads, DialogueByteForByte) {
    // The greeting comes in two pieces with a pause between them. The client must wait for the
    // line end and not take the first piece for the reply.
    SMTtestPeer peer({[](SMTtestSession& session) {
        session.send("220 mail.example.org ");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        session.send("ESMTP ready\r\n");
        session.readLine();
        // The hyphen after the code announces further lines, so the client has to wait for the
        // line with "250 " before it goes on.
        session.send("250-mail.example.org\r\n250-AUTH PLAIN\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Here the last line itself is cut in the middle of its number; "250 SIZE 1000" without a
        // line end is not yet a complete reply.
        session.send("250 SIZE 1000");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        session.send("00\r\n");
        session.readLine();
        session.send("250 ok\r\n");
        for (int i = 0; i < 3; ++i) {
            session.readLine();
            // The second recipient is answered with 251, which must count as accepted just like
            // 250.
            session.send(i == 1 ? "251 will forward\r\n" : "250 ok\r\n");
        }
        session.readLine();
        session.send("354 go on\r\n");
        session.readUntil("\r\n.\r\n");
        session.send("250 queued\r\n");
        session.readLine();
        session.send("221 bye\r\n");
        session.waitForClose();
    }});
    // The body mixes the forms that need work: ".first" goes out as "..first", the lone "." as
    // "..", and a bare line feed or carriage return becomes CRLF, as does the CRLF that is already
    // there.
    SMTmessage message("from@example.org", "a@example.org", "Report", ".first\r\nsecond\n.\r\nthird\rlast",
                       "127.0.0.1", peer.port(), nullptr, nullptr);
    message.addRecipient("b@example.org");
    message.addRecipient("c@example.org");
    TextLog errors, session;
    // The call returns when the session is over, so the logs can be read right after it.
    SMTsendMessage(message, &errors.Stream, &session.Stream);

    const std::string hello = helloCommand();
    std::vector<std::string> transcripts = peer.transcripts();
    ASSERT_EQ(1u, transcripts.size());
    // The server offers AUTH PLAIN, yet no AUTH appears, since the message has no credentials.
    EXPECT_EQ(hello +
                  "MAIL FROM:<from@example.org>\r\n"
                  "RCPT TO:<a@example.org>\r\nRCPT TO:<b@example.org>\r\nRCPT TO:<c@example.org>\r\n"
                  "DATA\r\n"
                  "Date: *\r\nFrom: from@example.org\r\nTo: a@example.org, b@example.org, c@example.org\r\n"
                  "Subject: Report\r\n\r\n"
                  "..first\r\nsecond\r\n..\r\nthird\r\nlast\r\n.\r\n"
                  "QUIT\r\n",
              withoutDate(transcripts[0]));
    EXPECT_EQ("", errors.text());
    EXPECT_NE(std::string::npos, session.text().find("Connecting to SMTP server...\n"));
}

TEST(SMTclientThreads, EmptyBodyAndNoPasswordSkipAuth) {
    SMTtestPeer peer({deliver});
    COLstring user = "user";
    // A user name without a password is not enough for AUTH, so this session also works with a
    // server that offers no STARTTLS.
    SMTmessage message("f@x", "a@x", "s", "", "127.0.0.1", peer.port(), &user, nullptr);
    TextLog errors;
    SMTsendMessage(message, &errors.Stream, nullptr);
    std::string sent = withoutDate(peer.transcripts().at(0));
    EXPECT_EQ(std::string::npos, sent.find("AUTH"));
    // After the subject come the blank line that ends the headers, an empty line for the empty
    // body, and the closing dot.
    EXPECT_NE(std::string::npos, sent.find("Subject: s\r\n\r\n\r\n.\r\nQUIT\r\n"));
    EXPECT_EQ("", errors.text());
}

TEST(SMTclientHello, FindsStartTlsAmongTheExtensions) {
    // The keyword is compared without regard to case, as the first word of a line and as a whole:
    // STARTTLSX and "AUTH STARTTLS" do not count. Bare line feeds separate lines too, and an empty
    // "250-" line is passed over.
    struct Case {
        const char* Reply;
        bool Offered;
    } cases[] = {
        {"250-mail.example.org\r\n250-STARTTLS\r\n250 SIZE 1000\r\n", true},
        {"250-mail.example.org\r\n250 starttls\r\n", true},
        {"250-mail.example.org\n250-STARTTLS\n250 OK\n", true},
        {"250 STARTTLS\r\n", false}, // the first line greets
        {"250-mail.example.org\r\n250-STARTTLSX\r\n250 OK\r\n", false},
        {"250-mail.example.org\r\n250-AUTH STARTTLS\r\n250 OK\r\n", false},
        {"250-mail.example.org\r\n250-\r\n250 OK\r\n", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.Offered, SMTclientStateHello::offersExtension(c.Reply, "STARTTLS")) << c.Reply;
    }
}

TEST(SMTclientThreads, StartTlsComesBeforeAuthAndTheMail) {
    const TestTlsCertificates& certificates = TestTlsCertificates::instance();
    // Set by the peer's script and read after transcripts() has returned.
    bool handshake = false;
    SMTtestPeer peer({[&](SMTtestSession& session) {
        session.send("220 ready\r\n");
        session.readLine();
        // AUTH is offered together with STARTTLS, so a client that took whichever it could use
        // first would send the password in the clear.
        session.send("250-mail.example.org\r\n250-STARTTLS\r\n250 AUTH PLAIN\r\n");
        session.readLine();
        // What comes before the handshake must not pass for a reply within it.
        session.send("220 go ahead\r\n250 injected\r\n");
        handshake = session.startTls(certificates.ServerCert, certificates.ServerKey);
        session.readLine();
        // STARTTLS is no longer offered within TLS, and the client must go on to AUTH without
        // asking for it again.
        session.send("250-mail.example.org\r\n250 AUTH PLAIN\r\n");
        session.readLine();
        session.send("235 accepted\r\n");
        // The client greets once more after AUTH, so a complete session with a password holds
        // three EHLO commands.
        session.readLine();
        session.send("250 mail.example.org\r\n");
        deliverAfterHello(session);
    }});
    COLstring user = "user";
    COLstring password = "secret";
    SMTmessage message("from@example.org", "a@example.org", "Report", "Body", "127.0.0.1", peer.port(), &user,
                       &password);
    TextLog errors, session;
    SMTsendMessage(message, &errors.Stream, &session.Stream);

    const std::string hello = helloCommand();
    std::vector<std::string> transcripts = peer.transcripts();
    ASSERT_EQ(1u, transcripts.size());
    EXPECT_TRUE(handshake);
    // The transcript joins the plain and the decrypted part, so the order of the commands across
    // the upgrade can be checked as one string.
    EXPECT_EQ(hello + "STARTTLS\r\n" + hello + "AUTH PLAIN dXOgwiI0l3PdFGYeC0FpmG==\r\n" + hello +
                  "MAIL FROM:<from@example.org>\r\nRCPT TO:<a@example.org>\r\nDATA\r\n"
                  "Date: *\r\nFrom: from@example.org\r\nTo: a@example.org\r\nSubject: Report\r\n\r\n"
                  "Body\r\n.\r\nQUIT\r\n",
              withoutDate(transcripts[0]));
    EXPECT_EQ("", errors.text());
    EXPECT_NE(std::string::npos, session.text().find("Starting TLS: Sending STARTTLS\n"));
    EXPECT_NE(std::string::npos, session.text().find("Hello: The connection is encrypted.\n"));
    // The line ends directly after the command's name: the log leaves out the argument, which
    // holds the credentials.
    EXPECT_NE(std::string::npos, session.text().find("Authorizing: Sending AUTH PLAIN\n"));
    EXPECT_EQ(std::string::npos, session.text().find("not encrypted"));
    EXPECT_EQ(std::string::npos, session.text().find("secret"));
    EXPECT_EQ(std::string::npos, session.text().find("dXOgwiI0l3PdFGYeC0FpmG=="));
}

TEST(SMTclientThreads, PasswordNeedsAServerThatOffersStartTls) {
    struct Case {
        const char* Name;
        bool WithPassword;
        // With a password the client has nothing left to say but QUIT; without one it carries on
        // with the mail.
        const char* Sent; ///< after EHLO, without the mail's content
        std::string Errors;
    } cases[] = {
        {"password", true, "QUIT\r\n",
         "\nThe SMTP server does not offer STARTTLS; the password was not sent over an unencrypted "
         "connection.\nSocket: Client connection to 127.0.0.1 on port "},
        {"no password", false, "MAIL FROM:<from@example.org>\r\nRCPT TO:<a@example.org>\r\nDATA\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SMTtestPeer peer({[&](SMTtestSession& session) {
            session.send("220 ready\r\n");
            session.readLine();
            session.send("250-mail.example.org\r\n250 AUTH PLAIN\r\n");
            // The script has to follow the client's choice. In the wrong branch it would answer
            // QUIT as if it were MAIL FROM.
            if (c.WithPassword) {
                session.readLine();
                session.send("221 bye\r\n");
                session.waitForClose();
            } else {
                deliverAfterHello(session);
            }
        }});
        COLstring user = "user";
        COLstring password = "secret";
        SMTmessage message("from@example.org", "a@example.org", "s", "b", "127.0.0.1", peer.port(), &user,
                           c.WithPassword ? &password : nullptr);
        TextLog errors, session;
        SMTsendMessage(message, &errors.Stream, &session.Stream);

        const std::string sent = peer.transcripts().at(0);
        const std::string expected = helloCommand() + c.Sent;
        // Just the start is compared, because without a password the mail's content follows. The
        // case with a password is compared as a whole further down.
        EXPECT_EQ(expected, sent.substr(0, expected.size()));
        EXPECT_EQ(std::string::npos, sent.find("AUTH"));
        EXPECT_EQ(c.Errors, errors.text().substr(0, c.Errors.size()));
        if (c.WithPassword) {
            EXPECT_EQ(expected, sent);
            // The port is known only at run time, so the error is checked in two parts: the fixed
            // text above, and here the port with the line feeds that close the entry.
            EXPECT_EQ(std::to_string(peer.port()) + "\n\n\n", errors.text().substr(c.Errors.size()));
        } else {
            EXPECT_EQ("", errors.text());
        }
        // Both sessions stay unencrypted, and the log says so even where no password was at stake.
        EXPECT_NE(std::string::npos, session.text().find("not encrypted"));
        EXPECT_EQ(std::string::npos, session.text().find("secret"));
    }
}

TEST(SMTclientThreads, NoCredentialsUnlessTlsSucceeds) {
    const TestTlsCertificates& certificates = TestTlsCertificates::instance();
    struct Case {
        const char* Name;
        // Takes over once the client's STARTTLS has been read, so greeting and EHLO are the same
        // for each case.
        std::function<void(SMTtestSession&)> Answer; ///< from the reply to STARTTLS on
        const char* Error;
        const char* Sent; ///< after the first EHLO
    } cases[] = {
        {"untrusted certificate",
         [&](SMTtestSession& session) {
             session.send("220 go ahead\r\n");
             session.startTls(certificates.UntrustedCert, certificates.UntrustedKey);
             session.waitForClose();
         },
         "The server's certificate was refused: self-signed certificate.", "STARTTLS\r\n"},
        {"certificate for another host",
         [&](SMTtestSession& session) {
             session.send("220 go ahead\r\n");
             session.startTls(certificates.OtherNameCert, certificates.OtherNameKey);
             session.waitForClose();
         },
         "The server's certificate was refused: IP address mismatch.", "STARTTLS\r\n"},
        {"no TLS after all",
         [](SMTtestSession& session) {
             session.send("220 go ahead\r\n");
             // Waiting for the handshake to begin makes sure that the next line arrives as an
             // answer to it. Sent earlier, it could be dropped along with whatever follows the
             // 220.
             session.readUntil(std::string("\x16\x03", 2)); // the client's first handshake record
             session.send("this is not TLS\r\n");
             session.waitForClose();
         },
         "TLS handshake failed: ", "STARTTLS\r\n"},
        {"STARTTLS refused",
         [](SMTtestSession& session) {
             // After this refusal the connection is still an ordinary SMTP session, so the client
             // takes its leave with QUIT. After a failed handshake it just closes.
             session.send("454 4.7.0 TLS not available\r\n");
             session.readLine();
             session.send("221 bye\r\n");
             session.waitForClose();
         },
         "Unexpected reply\r\n454 4.7.0 TLS not available\r\n", "STARTTLS\r\nQUIT\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SMTtestPeer peer({[&](SMTtestSession& session) {
            session.send("220 ready\r\n");
            session.readLine();
            session.send("250-mail.example.org\r\n250-AUTH PLAIN\r\n250 STARTTLS\r\n");
            session.readLine();
            c.Answer(session);
        }});
        COLstring user = "user";
        COLstring password = "secret";
        SMTmessage message("f@example.org", "a@example.org", "s", "b", "127.0.0.1", peer.port(), &user,
                           &password);
        TextLog errors, session;
        SMTsendMessage(message, &errors.Stream, &session.Stream);

        const std::string sent = peer.transcripts().at(0);
        const std::string expected = helloCommand() + c.Sent;
        // Compared by its start, since bytes of a handshake can follow the commands.
        EXPECT_EQ(expected, sent.substr(0, expected.size()));
        EXPECT_EQ(std::string::npos, sent.find("AUTH"));
        EXPECT_NE(std::string::npos, errors.text().find(c.Error)) << errors.text();
        EXPECT_EQ(std::string::npos, errors.text().find("secret"));
        EXPECT_EQ(std::string::npos, session.text().find("secret"));
        // This rules out "not encrypted" as well: none of these sessions gets as far as the line
        // that tells the state of the connection.
        EXPECT_EQ(std::string::npos, session.text().find("encrypted"));
    }
}

TEST(SMTmailQueueThreads, NegativeGreetingIsLoggedAndTheNextMessageSent) {
    // The peer plays its scripts one connection after the other, so the second mail meets
    // deliver().
    SMTtestPeer peer({[](SMTtestSession& session) {
                          session.send("554 no service\r\n");
                          // Refused at the greeting, the client answers with QUIT at once; the
                          // transcript must hold no EHLO.
                          session.readLine();
                          session.send("221 bye\r\n");
                          session.waitForClose();
                      },
                      deliver});
    TextLog errors;
    {
        SMTmailQueue queue(&errors.Stream, nullptr);
        queue.enqueue(messageTo(peer.port(), "first"));
        queue.enqueue(messageTo(peer.port(), "second"));
    }
    std::vector<std::string> transcripts = peer.transcripts();
    ASSERT_EQ(2u, transcripts.size());
    EXPECT_EQ("QUIT\r\n", transcripts[0]);
    EXPECT_NE(std::string::npos, transcripts[1].find("Subject: second\r\n"));
    // The entry gives the meaning of the code first and then the server's own line. An exact match
    // also shows that the second mail logged nothing.
    EXPECT_EQ("\nTransaction failed.\r\n554 no service\r\n\n\n", errors.text());
}

TEST(SMTmailQueueThreads, FailuresAreLoggedAndTheQueueGoesOn) {
    // Replies that must end the session: unknown 4xx codes too, never a silent wait.
    SMTtestPeer peer({[](SMTtestSession& session) {
                          session.send("220 ready\r\n");
                          session.readLine();
                          session.send("250 hello\r\n");
                          session.readLine();
                          // Sent in reply to MAIL FROM. The client has no special text for 421 and
                          // must report it as unexpected instead of waiting on.
                          session.send("421 closing down\r\n");
                          session.readLine();
                      },
                      [](SMTtestSession& session) {
                          session.send("220 ready\r\n");
                          session.readLine();
                          session.send("250-hello\r\n250 fine\r\n");
                          session.readLine();
                          session.send("250 ok\r\n");
                          session.readLine();
                          // Refuses the only recipient, so the client must not go on to DATA but
                          // quit.
                          session.send("550 no such user\r\n");
                          session.readLine();
                          session.send("221 bye\r\n");
                          session.waitForClose();
                      },
                      deliver});
    TextLog errors;
    {
        SMTmailQueue queue(&errors.Stream, nullptr);
        // Nothing listens on this port, so the connection itself fails and uses up none of the
        // peer's scripts.
        queue.enqueue(messageTo(SMTunusedPort(), "unreachable"));
        // The line end would turn "Bcc: x@y" into a header of its own. The mail is refused before
        // a connection is made.
        queue.enqueue(messageTo(peer.port(), "refused\r\nBcc: x@y"));
        queue.enqueue(messageTo(peer.port(), "421"));
        queue.enqueue(messageTo(peer.port(), "550"));
        queue.enqueue(messageTo(peer.port(), "last"));
    }
    std::vector<std::string> transcripts = peer.transcripts();
    // Three sessions for five mails: the unreachable and the refused one never reach the peer.
    ASSERT_EQ(3u, transcripts.size());
    EXPECT_NE(std::string::npos, transcripts[2].find("Subject: last\r\n"));
    std::string log = errors.text();
    std::string::size_type refused = log.find("\nCannot send mail: the subject holds a control byte.\n\n\n");
    std::string::size_type unexpected = log.find("\nUnexpected reply\r\n421 closing down\r\n\n\n");
    std::string::size_type mailbox =
        log.find("\nRequested action not taken: mailbox unavailable.\r\n550 no such user\r\n\n\n");
    EXPECT_NE(std::string::npos, refused) << log;
    EXPECT_NE(std::string::npos, unexpected) << log;
    EXPECT_NE(std::string::npos, mailbox) << log;
    // Something must stand before the refused mail's entry. The text for the unreachable server is
    // not compared, only its place; the two checks below then confirm that the log keeps the order
    // of the queue.
    EXPECT_LT(0u, refused) << "the unreachable server comes first: " << log;
    EXPECT_LT(refused, unexpected);
    EXPECT_LT(unexpected, mailbox);
}

TEST(SMTmailQueueThreads, SilentServerTimesOut) {
    // The first script takes the connection without greeting and leaves it to the client to close.
    SMTtestPeer peer({[](SMTtestSession& session) { session.waitForClose(); }, deliver});
    TextLog errors;
    {
        SMTmailQueue queue(&errors.Stream, nullptr);
        // Given in milliseconds and logged in seconds: 1000 appears below as "within 1 seconds".
        queue.setReplyTimeout(1000);
        queue.enqueue(messageTo(peer.port(), "silent"));
        queue.enqueue(messageTo(peer.port(), "after"));
    }
    std::vector<std::string> transcripts = peer.transcripts();
    ASSERT_EQ(2u, transcripts.size());
    EXPECT_NE(std::string::npos, transcripts[1].find("Subject: after\r\n"));
    EXPECT_EQ("\nThe SMTP server did not reply within 1 seconds.\n\n", errors.text());
}

TEST(SMTmailQueueThreads, ServerClosingEarlyIsLoggedAndLogsMayBeNull) {
    // The first script ends right after the greeting, and the connection closes with it.
    SMTtestPeer peer({[](SMTtestSession& session) { session.send("220 ready\r\n"); }, deliver});
    TextLog errors;
    {
        SMTmailQueue queue(&errors.Stream, nullptr);
        queue.enqueue(messageTo(peer.port(), "dropped"));
    }
    // The EHLO may reach the peer after its close and draw a reset; that is the same close.
    EXPECT_TRUE(isClosedEarlyLog(errors.text(), peer.port())) << errors.text();
    {
        // Both logs are null here; the mail must still be delivered.
        SMTmailQueue silent(nullptr, nullptr);
        silent.enqueue(messageTo(peer.port(), "unlogged"));
    }
    EXPECT_NE(std::string::npos, peer.transcripts().at(1).find("Subject: unlogged\r\n"));
}

TEST(SMTmailQueueThreads, ServerResetIsLoggedAsItsClose) {
    // Reset at the greeting and after it: the mail is not through either way.
    std::function<void(SMTtestSession&)> scripts[] = {
        [](SMTtestSession& session) { session.resetOnClose(); },
        [](SMTtestSession& session) {
            session.send("220 ready\r\n");
            session.readLine();
            session.resetOnClose();
        },
    };
    for (const auto& script : scripts) {
        SMTtestPeer peer({script});
        TextLog errors, session;
        SMTsendMessage(messageTo(peer.port()), &errors.Stream, &session.Stream);
        const std::string log = errors.text();
        EXPECT_TRUE(isClosedEarlyLog(log, peer.port())) << log;
        // The reset must stay recognizable: besides the report of the early close, the log has the
        // socket's own text.
        EXPECT_NE(std::string::npos,
                  log.find("An existing connection was forcibly closed by the remote host."))
            << log;
        // Nothing is said to a connection that is gone.
        EXPECT_EQ(std::string::npos, peer.transcripts().at(0).find("QUIT"));
    }
}

// A server that takes the connection and never answers once held the queue's end for the
// reply time-out of every mail in it. The end gives up on the session in flight and the mails
// behind it, and counts those not sent: a mail already taken is not among them.
TEST(SMTmailQueueThreads, TheEndGivesUpWhatASilentServerHolds) {
    // The number of mails is put in front in each case, so a wrong count fails the comparison.
    const std::string notSent = " mails were not sent: the queue ended before the SMTP server took them.\n\n";
    struct Case {
        const char* Name;
        std::function<void(SMTtestSession&)> Script; ///< until the server falls silent
        std::string Errors;
    } cases[] = {
        {"silent from the start", [](SMTtestSession&) {}, "\n3" + notSent},
        {"silent after the greeting",
         [](SMTtestSession& session) {
             session.send("220 ready\r\n");
             session.readLine();
         },
         "\n3" + notSent},
        {"silent after taking the first mail",
         [](SMTtestSession& session) {
             session.send("220 ready\r\n");
             // Answers EHLO, MAIL FROM, RCPT TO and DATA in this order, one reply for each line
             // read.
             for (const char* reply : {"250 hello\r\n", "250 ok\r\n", "250 ok\r\n", "354 go on\r\n"}) {
                 session.readLine();
                 session.send(reply);
             }
             session.readUntil("\r\n.\r\n");
             // From this reply on the mail counts as taken, although its session never ends
             // properly: of three mails, two are reported.
             session.send("250 queued\r\n");
             session.readLine(); // QUIT, never answered
         },
         "\n2" + notSent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Atomic, because the peer's script sets it while the test's own loop reads it.
        std::atomic<bool> silent{false};
        SMTtestPeer peer({[&](SMTtestSession& session) {
            c.Script(session);
            silent = true;
            session.waitForClose();
        }});
        TextLog errors;
        SMTmailQueue queue(&errors.Stream, nullptr);
        queue.setEndWait(200);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(queue.enqueue(messageTo(peer.port())));
        }
        // Waits up to 1000 * 10 ms = 10 seconds for the script to fall silent, so that the end
        // meets the session in the state the case is about.
        for (int i = 0; i < 1000 && !silent; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Called by hand and not left to the destructor, so the log can be compared while the
        // queue still exists.
        queue.finish();
        // Nothing of the reply time-out: the end alone gave the mails up.
        EXPECT_EQ(c.Errors, errors.text());
    }
}

TEST(SMTmailQueueThreads, AFullQueueTakesNoMoreUntilItsEnd) {
    SMTtestPeer peer({[](SMTtestSession& session) { session.waitForClose(); }, deliver});
    TextLog errors;
    SMTmailQueue queue(&errors.Stream, nullptr);
    queue.setEndWait(200);
    uint32_t taken = 0;
    // Offers twice as many mails as the queue may hold. The first session stays silent, so no
    // place becomes free in the meantime.
    for (uint32_t i = 0; i < 2 * SMTmailQueue::MaxMessages; ++i) {
        taken += queue.enqueue(messageTo(peer.port())) ? 1 : 0;
    }
    // The mail being sent is among them, whether its session has begun or not.
    EXPECT_EQ(SMTmailQueue::MaxMessages, taken);
    queue.finish();
    // The 100 written out here is the limit itself, so a change of MaxMessages needs a change of
    // this text too.
    EXPECT_EQ("\n100 mails were not sent: the queue ended before the SMTP server took them.\n\n",
              errors.text());
    // The queue goes on after its end.
    EXPECT_TRUE(queue.enqueue(messageTo(peer.port(), "after")));
    // The queue is still alive and nothing else waits for the last mail, so the transcripts have
    // to be complete when this call returns.
    const std::vector<std::string> transcripts = peer.transcripts();
    ASSERT_EQ(2u, transcripts.size());
    EXPECT_NE(std::string::npos, transcripts[1].find("Subject: after\r\n"));
}

// A queue destroyed at exit waits there for its session, while the objects built after it are
// already gone: the session's states once were among them, and the server's late greeting
// reached a destroyed one (pure virtual call, SIGABRT).
TEST(SMTmailQueueThreads, ASessionThatEndsDuringTheExitFindsItsStates) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer fails an exit with threads still running, which is this test's very case;
    // the AddressSanitizer run checks it.
    GTEST_SKIP() << "an exit with threads running";
#endif
    // In this style GoogleTest starts the test program anew for the child and runs just this test
    // there, so no threads or objects of earlier tests are carried over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a process of its own, where no session has run yet.
    EXPECT_EXIT(
        {
            // The network thread's dispatcher is built before the queue, as in the service.
            NETsocketDispatcher::instance();
            static std::atomic<bool> connected{false};
            auto* peer = new SMTtestPeer({[](SMTtestSession& session) {
                // Tells the loop below that the session has begun. The peer is made with new and
                // not deleted, so the exit does not destroy it and it can still send its greeting.
                connected = true;
                // Holds the greeting back until the exit is under way. The loop notices the
                // connection within about 10 ms, which leaves most of the 300 ms for the static
                // objects to begin their end.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                deliver(session);
            }});
            static SMTmailQueue queue(nullptr, nullptr);
            queue.enqueue(messageTo(peer->port(), "at exit"));
            // The exit begins while the session waits for the greeting.
            for (int i = 0; i < 200 && !connected; ++i) {
                // At most 200 * 10 ms = 2 seconds; the exit follows in any case. The child must
                // then end with code 0, which an abort during the destruction would not give.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
