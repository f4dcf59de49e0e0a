// SMTclientAiosmtpdTest.cpp - sends mail through a real SMTP server (aiosmtpd), plain and with STARTTLS.
#include "COLostream.h"
#include "COLstring.h"
#include "SMTmailQueue.h"
#include "SMTmessage.h"
#include "TestAiosmtpd.h"
#include "TestTlsCertificates.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using aiosmtpd::contains;

/// A log that keeps what is written to it.
struct TextLog {
    // Built with the size, so that a null byte in the log would not cut the text short.
    std::string text() const { return std::string(Text.c_str(), Text.size()); }
    COLstring Text;
    // Stream writes into Text and is initialized from it, so Text has to be declared first:
    // members are built in the order of their declaration.
    COLostream Stream{Text};
};

} // namespace

TEST(SMTclientAiosmtpd, DeliversWithoutPasswordOverThePlainConnection) {
    AiosmtpdServer server;
    unsigned short port = server.port();
    // Port 0 tells that the server did not come up; going on would only give a misleading
    // connection error.
    ASSERT_NE(0, port) << "aiosmtpd did not start";
    // The body has bare line feeds and a line holding just a dot, which in SMTP would end the
    // message. Both must arrive as written, apart from the line ends becoming CRLF.
    SMTmessage message("kova@example.org", "ops@example.org", "Bridge error", "Line one\n.\nLine three",
                       "127.0.0.1", port, nullptr, nullptr);
    message.addRecipient("oncall@example.org");
    COLstring errorText;
    COLostream errors(errorText);
    {
        // The end of this block destroys the queue, and that is the test's only wait for the
        // delivery. The log is declared outside because the queue writes to it until then.
        SMTmailQueue queue(&errors, nullptr);
        queue.enqueue(message);
    }
    EXPECT_STREQ("", errorText.c_str());
    std::string mail = server.mail();
    // The server's record starts with its view of the session, then a blank line and the mail. A
    // result of 0 means that the record begins with this text, so a further line or another order
    // of recipients would fail.
    EXPECT_EQ(0u, mail.find("TLS no\nAUTH none\nFROM kova@example.org\nRCPT ops@example.org\n"
                            "RCPT oncall@example.org\n\nDate: "))
        << mail;
    EXPECT_NE(std::string::npos, mail.find("\r\nFrom: kova@example.org\r\n"
                                           "To: ops@example.org, oncall@example.org\r\n"
                                           "Subject: Bridge error\r\n\r\n"
                                           "Line one\r\n.\r\nLine three"))
        << mail;
}

TEST(SMTclientAiosmtpd, WrongPasswordIsLogged) {
    const TestTlsCertificates& certificates = TestTlsCertificates::instance();
    AiosmtpdServer server(certificates.ServerCert, certificates.ServerKey);
    unsigned short port = server.port();
    ASSERT_NE(0, port) << "aiosmtpd did not start: " << server.file("server.log");
    COLstring user = "user", password = "wrong";
    COLstring errorText;
    COLostream errors(errorText);
    COLstring sessionText;
    COLostream session(sessionText);
    {
        SMTmailQueue queue(&errors, &session);
        // Bounds the wait in milliseconds, should the server not answer the AUTH at all.
        queue.setReplyTimeout(5000);
        queue.enqueue(
            SMTmessage("f@example.org", "a@example.org", "s", "b", "127.0.0.1", port, &user, &password));
    }
    // aiosmtpd may hold back its refusal; either way the mail fails, is logged and the password
    // is shown nowhere.
    std::string log(errorText.c_str(), errorText.size());
    // The wording depends on whether the refusal or the time-out comes first, so only the presence
    // of an entry is checked.
    EXPECT_NE(0u, log.size());
    // Shows that the password really was offered, and over TLS; a failure at an earlier step would
    // leave this file empty.
    EXPECT_EQ("PLAIN user TLS yes\n", server.file("auth"));
    EXPECT_EQ(std::string::npos, log.find("wrong"));
    EXPECT_EQ(std::string::npos, std::string(sessionText.c_str()).find("wrong"));
}

TEST(SMTclientAiosmtpd, ServerWithoutStartTlsGetsNoPassword) {
    // Started without a certificate and key, the server does not offer STARTTLS.
    AiosmtpdServer server;
    unsigned short port = server.port();
    ASSERT_NE(0, port) << "aiosmtpd did not start";
    COLstring user = "user", password = "secret";
    TextLog errors, session;
    {
        SMTmailQueue queue(&errors.Stream, &session.Stream);
        queue.setReplyTimeout(30000);
        queue.enqueue(
            SMTmessage("f@example.org", "a@example.org", "s", "b", "127.0.0.1", port, &user, &password));
    }
    EXPECT_TRUE(contains(errors.text(), "The SMTP server does not offer STARTTLS; the password was not sent "
                                        "over an unencrypted connection."))
        << errors.text();
    EXPECT_TRUE(contains(session.text(), "not encrypted")) << session.text();
    // The client said goodbye without AUTH, and nothing was delivered.
    ASSERT_TRUE(server.waitForClientGone()) << server.file("server.log");
    const std::string plain = server.file("received.plain");
    EXPECT_EQ(0u, plain.find("EHLO ")) << plain;
    EXPECT_TRUE(contains(plain, "\r\nQUIT\r\n")) << plain;
    EXPECT_FALSE(contains(plain, "AUTH")) << plain;
    EXPECT_EQ("", server.file("auth"));
    EXPECT_EQ("", server.file("mail"));
}

TEST(SMTclientAiosmtpd, StartTlsWithTrustedCertificateDeliversOverTls) {
    const TestTlsCertificates& certificates = TestTlsCertificates::instance();
    // A dotted address is checked against the certificate's IP names, a host name against its DNS
    // names.
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        // A new server for each host, so that the files read below hold one session only.
        AiosmtpdServer server(certificates.ServerCert, certificates.ServerKey);
        unsigned short port = server.port();
        ASSERT_NE(0, port) << "aiosmtpd did not start: " << server.file("server.log");
        COLstring user = "user", password = "secret";
        TextLog errors, session;
        {
            SMTmailQueue queue(&errors.Stream, &session.Stream);
            queue.setReplyTimeout(30000);
            queue.enqueue(SMTmessage("kova@example.org", "ops@example.org", "Bridge error", "Over TLS", host,
                                     port, &user, &password));
        }
        EXPECT_EQ("", errors.text());
        const std::string mail = server.mail();
        EXPECT_EQ(0u, mail.find("TLS yes\nAUTH user\nFROM kova@example.org\nRCPT ops@example.org\n\n"))
            << mail << server.file("server.log");
        EXPECT_TRUE(contains(mail, "\r\nSubject: Bridge error\r\n\r\nOver TLS")) << mail;
        EXPECT_EQ("PLAIN user TLS yes\n", server.file("auth"));
        // Before the upgrade only the greeting and STARTTLS; the dialogue starts again after it.
        const std::string plain = server.file("received.plain"), encrypted = server.file("received.tls");
        EXPECT_TRUE(contains(plain, "STARTTLS\r\n")) << plain;
        // The plain part must be free of AUTH; the same command is then looked for in the
        // encrypted part, which shows that it was sent at all.
        EXPECT_FALSE(contains(plain, "AUTH")) << plain;
        EXPECT_EQ(0u, encrypted.find("EHLO ")) << encrypted;
        EXPECT_TRUE(contains(encrypted, "\r\nAUTH PLAIN ")) << encrypted;
        EXPECT_TRUE(contains(session.text(), "encrypted")) << session.text();
        // Needed beside the check above, because "not encrypted" contains "encrypted" and would
        // satisfy that one too.
        EXPECT_FALSE(contains(session.text(), "not encrypted")) << session.text();
        EXPECT_FALSE(contains(session.text(), "secret")) << session.text();
    }
}

TEST(SMTclientAiosmtpd, StartTlsWithRefusedCertificateSendsNoCredentials) {
    const TestTlsCertificates& certificates = TestTlsCertificates::instance();
    // The first certificate fails for its signer, the other for its names. The latter is tried
    // with an address and with a host name, since the two are matched against different entries
    // and give different reasons.
    struct Case {
        std::string cert, key;
        const char* host;
        const char* reason;
    } cases[] = {
        {certificates.UntrustedCert, certificates.UntrustedKey, "127.0.0.1", "self-signed certificate"},
        {certificates.OtherNameCert, certificates.OtherNameKey, "127.0.0.1", "IP address mismatch"},
        {certificates.OtherNameCert, certificates.OtherNameKey, "localhost", "hostname mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        AiosmtpdServer server(c.cert, c.key);
        unsigned short port = server.port();
        ASSERT_NE(0, port) << "aiosmtpd did not start: " << server.file("server.log");
        COLstring user = "user", password = "secret";
        TextLog errors, session;
        {
            SMTmailQueue queue(&errors.Stream, &session.Stream);
            queue.setReplyTimeout(10000);
            queue.enqueue(SMTmessage("kova@example.org", "ops@example.org", "Bridge error", "Never sent",
                                     c.host, port, &user, &password));
        }
        EXPECT_TRUE(contains(errors.text(), "certificate")) << errors.text();
        EXPECT_TRUE(contains(errors.text(), c.reason)) << errors.text();
        // The password must show up in neither log, neither as it is nor in the base64 form that
        // AUTH PLAIN would send.
        for (const std::string& log : {errors.text(), session.text()}) {
            EXPECT_FALSE(contains(log, "secret")) << log;
            EXPECT_FALSE(contains(log, "dXOgwiI0l3PdFGYeC0FpmG==")) << log; // user\0user\0secret
        }
        // The client asked for TLS and went without another command; the server saw no AUTH.
        ASSERT_TRUE(server.waitForClientGone()) << server.file("server.log");
        // Shows that the session got as far as the upgrade; without this, the empty files below
        // would also fit a client that never connected.
        EXPECT_TRUE(contains(server.file("received.plain"), "STARTTLS\r\n")) << server.file("received.plain");
        EXPECT_FALSE(contains(server.file("received.plain"), "AUTH")) << server.file("received.plain");
        // No command was read over TLS: the client broke off on its own check of the certificate.
        EXPECT_EQ("", server.file("received.tls"));
        EXPECT_EQ("", server.file("auth"));
        EXPECT_EQ("", server.file("mail"));
    }
}
