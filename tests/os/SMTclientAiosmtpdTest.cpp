// SMTclientAiosmtpdTest.cpp - sends mail through a real SMTP server (aiosmtpd), plain and with STARTTLS.
#include "COLostream.h"
#include "COLstring.h"
#include "SMTmailQueue.h"
#include "SMTmessage.h"
#include "TestTempDir.h"
#include "TestTlsCertificates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Runs in argv[1] (a directory) and takes AUTH PLAIN from user/secret only. argv[2] "plain" offers
// no STARTTLS and takes AUTH unencrypted; "starttls" offers it with the certificate argv[3] and key
// argv[4], and refuses every command but EHLO, NOOP, STARTTLS and QUIT, and AUTH, before it.
// Files in the directory:
//   port            the port it listens on, once it does
//   mail            the mail received: "TLS yes|no", "AUTH <login>|none", "FROM", "RCPT" lines,
//                   a blank line, the content
//   auth            one line per AUTH the authenticator judged: "<mechanism> <login> TLS yes|no"
//   received.plain  every byte the client sent before a TLS upgrade
//   received.tls    every byte the client sent after it, decrypted
//   closed          a line each time a client that sent something has gone
const char* const ServerScript = R"(
import os, socket, ssl, sys, time
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

folder, mode = sys.argv[1], sys.argv[2]

def path(name):
    return os.path.join(folder, name)

def publish(name, data):
    # The test waits for the name to appear, so the file must appear whole.
    with open(path(name) + '.tmp', 'wb') as out:
        out.write(data)
    os.rename(path(name) + '.tmp', path(name))

def append(name, data):
    with open(path(name), 'ab') as out:
        out.write(data)

def tls(session):
    return b'TLS yes' if session.ssl else b'TLS no'

class RecordingSMTP(SMTP):
    sent_something = False

    def data_received(self, data):
        self.sent_something = True
        append('received.tls' if self._tls_protocol else 'received.plain', data)
        super().data_received(data)

    def connection_lost(self, error):
        if self.sent_something:
            append('closed', b'closed\n')
        super().connection_lost(error)

class RecordingController(Controller):
    def factory(self):
        return RecordingSMTP(self.handler, **self.SMTP_kwargs)

class Handler:
    async def handle_DATA(self, server, session, envelope):
        text = tls(session) + b'\n'
        text += b'AUTH ' + (session.login_data if session.authenticated else b'none') + b'\n'
        text += b'FROM ' + envelope.mail_from.encode() + b'\n'
        for rcpt in envelope.rcpt_tos:
            text += b'RCPT ' + rcpt.encode() + b'\n'
        publish('mail', text + b'\n' + envelope.original_content)
        return '250 OK'

def authenticator(server, session, envelope, mechanism, auth_data):
    login = auth_data.login if isinstance(auth_data, LoginPassword) else b'?'
    append('auth', mechanism.encode() + b' ' + login + b' ' + tls(session) + b'\n')
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == b'user' and auth_data.password == b'secret'
    return AuthResult(success=ok, auth_data=auth_data)

settings = dict(authenticator=authenticator, auth_require_tls=False)
if mode == 'starttls':
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[3], sys.argv[4])
    settings = dict(authenticator=authenticator, auth_require_tls=True, tls_context=context,
                    require_starttls=True)

probe = socket.socket()
probe.bind(('127.0.0.1', 0))
port = probe.getsockname()[1]
probe.close()
controller = RecordingController(Handler(), hostname='127.0.0.1', port=port, **settings)
controller.start()
publish('port', str(port).encode())
while True:
    time.sleep(1)
)";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Waits up to 30 s for the file to appear.
bool waitForFile(const std::string& path) {
    for (int i = 0; i < 600; ++i) {
        if (::access(path.c_str(), F_OK) == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

/// aiosmtpd in a child process; what it saw is kept in files of a temporary directory.
class AiosmtpdServer {
public:
    /// A server without STARTTLS, which takes AUTH over the plain connection.
    AiosmtpdServer() { start({"plain"}); }
    /// A server that offers STARTTLS with the certificate and key (PEM files) and takes AUTH only
    /// once the connection is encrypted.
    AiosmtpdServer(const std::string& certFile, const std::string& keyFile) {
        start({"starttls", certFile, keyFile});
    }
    ~AiosmtpdServer() {
        if (Pid > 0) {
            ::kill(Pid, SIGTERM);
            ::waitpid(Pid, nullptr, 0);
        }
    }
    AiosmtpdServer(const AiosmtpdServer&) = delete;
    AiosmtpdServer& operator=(const AiosmtpdServer&) = delete;

    /// The server's port once it listens; 0 when it did not start.
    unsigned short port() {
        if (!waitForFile(Directory / "port")) {
            return 0;
        }
        return static_cast<unsigned short>(std::stoi(readFile(Directory / "port")));
    }
    /// The mail received, with its envelope first; waits up to 30 s, empty when none came.
    std::string mail() const { return waitForFile(Directory / "mail") ? readFile(Directory / "mail") : ""; }
    /// Waits up to 30 s for the server to see the client go; false when it did not.
    bool waitForClientGone() const { return waitForFile(Directory / "closed"); }
    /// Whatever the named file of the server holds now (see ServerScript); empty when it is missing.
    std::string file(const char* name) const { return readFile(Directory / name); }

private:
    void start(const std::vector<std::string>& settings) {
        std::ofstream(Directory / "server.py") << ServerScript;
        // Everything the child needs is made before fork: only exec-safe calls run after it.
        std::vector<std::string> arguments = {"python3", Directory / "server.py", Directory.path()};
        arguments.insert(arguments.end(), settings.begin(), settings.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(&argument[0]);
        }
        argv.push_back(nullptr);
        const int log =
            ::open((Directory / "server.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        Pid = ::fork();
        if (Pid == 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
            ::execv("/usr/bin/python3", argv.data());
            ::_exit(127);
        }
        ::close(log);
    }

    TestTempDir Directory;
    pid_t Pid = -1;
};

/// A log that keeps what is written to it.
struct TextLog {
    std::string text() const { return std::string(Text.c_str(), Text.size()); }
    COLstring Text;
    COLostream Stream{Text};
};

} // namespace

TEST(SMTclientAiosmtpd, DeliversWithoutPasswordOverThePlainConnection) {
    AiosmtpdServer server;
    unsigned short port = server.port();
    ASSERT_NE(0, port) << "aiosmtpd did not start";
    SMTmessage message("kova@example.org", "ops@example.org", "Bridge error", "Line one\n.\nLine three",
                       "127.0.0.1", port, nullptr, nullptr);
    message.addRecipient("oncall@example.org");
    COLstring errorText;
    COLostream errors(errorText);
    {
        SMTmailQueue queue(&errors, nullptr);
        queue.enqueue(message);
    }
    EXPECT_STREQ("", errorText.c_str());
    std::string mail = server.mail();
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
        queue.setReplyTimeout(5000);
        queue.enqueue(
            SMTmessage("f@example.org", "a@example.org", "s", "b", "127.0.0.1", port, &user, &password));
    }
    // aiosmtpd may hold back its refusal; either way the mail fails, is logged and the password
    // is shown nowhere.
    std::string log(errorText.c_str(), errorText.size());
    EXPECT_NE(0u, log.size());
    EXPECT_EQ("PLAIN user TLS yes\n", server.file("auth"));
    EXPECT_EQ(std::string::npos, log.find("wrong"));
    EXPECT_EQ(std::string::npos, std::string(sessionText.c_str()).find("wrong"));
}

TEST(SMTclientAiosmtpd, ServerWithoutStartTlsGetsNoPassword) {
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
        EXPECT_FALSE(contains(plain, "AUTH")) << plain;
        EXPECT_EQ(0u, encrypted.find("EHLO ")) << encrypted;
        EXPECT_TRUE(contains(encrypted, "\r\nAUTH PLAIN ")) << encrypted;
        EXPECT_TRUE(contains(session.text(), "encrypted")) << session.text();
        EXPECT_FALSE(contains(session.text(), "not encrypted")) << session.text();
        EXPECT_FALSE(contains(session.text(), "secret")) << session.text();
    }
}

TEST(SMTclientAiosmtpd, StartTlsWithRefusedCertificateSendsNoCredentials) {
    const TestTlsCertificates& certificates = TestTlsCertificates::instance();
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
        for (const std::string& log : {errors.text(), session.text()}) {
            EXPECT_FALSE(contains(log, "secret")) << log;
            EXPECT_FALSE(contains(log, "dXNlcgB1c2VyAHNlY3JldA==")) << log; // user\0user\0secret
        }
        // The client asked for TLS and went without another command; the server saw no AUTH.
        ASSERT_TRUE(server.waitForClientGone()) << server.file("server.log");
        EXPECT_TRUE(contains(server.file("received.plain"), "STARTTLS\r\n")) << server.file("received.plain");
        EXPECT_FALSE(contains(server.file("received.plain"), "AUTH")) << server.file("received.plain");
        EXPECT_EQ("", server.file("received.tls"));
        EXPECT_EQ("", server.file("auth"));
        EXPECT_EQ("", server.file("mail"));
    }
}
