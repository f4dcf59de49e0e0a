// SMTclientAiosmtpdTest.cpp - sends a mail through a real SMTP server (aiosmtpd) with AUTH PLAIN.
#include "COLostream.h"
#include "COLstring.h"
#include "SMTmailQueue.h"
#include "SMTmessage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Writes the port it listens on to argv[1] and each mail it receives to argv[2], accepting only
// user/secret.
const char* const ServerScript = R"(
import os, socket, sys, time
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

port_file, mail_file = sys.argv[1], sys.argv[2]

class Handler:
    async def handle_DATA(self, server, session, envelope):
        with open(mail_file + '.tmp', 'wb') as out:
            out.write(b'AUTH ' + (logins[-1] if session.authenticated else b'none') + b'\n')
            out.write(b'FROM ' + envelope.mail_from.encode() + b'\n')
            for rcpt in envelope.rcpt_tos:
                out.write(b'RCPT ' + rcpt.encode() + b'\n')
            out.write(b'\n' + envelope.original_content)
        os.rename(mail_file + '.tmp', mail_file)
        return '250 OK'

logins = []

def authenticator(server, session, envelope, mechanism, auth_data):
    logins.append(auth_data.login if isinstance(auth_data, LoginPassword) else b'?')
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == b'user' and auth_data.password == b'secret'
    return AuthResult(success=ok)

probe = socket.socket()
probe.bind(('127.0.0.1', 0))
port = probe.getsockname()[1]
probe.close()
controller = Controller(Handler(), hostname='127.0.0.1', port=port, authenticator=authenticator,
                        auth_require_tls=False)
controller.start()
with open(port_file + '.tmp', 'w') as out:
    out.write(str(port))
os.rename(port_file + '.tmp', port_file)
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

class AiosmtpdServer {
public:
    AiosmtpdServer() {
        char pattern[] = "/tmp/SMTaiosmtpdXXXXXX";
        Directory = ::mkdtemp(pattern);
        std::ofstream(Directory + "/server.py") << ServerScript;
        Pid = ::fork();
        if (Pid == 0) {
            std::string script = Directory + "/server.py", port = Directory + "/port",
                        mail = Directory + "/mail";
            ::execl("/usr/bin/python3", "python3", script.c_str(), port.c_str(), mail.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~AiosmtpdServer() {
        if (Pid > 0) {
            ::kill(Pid, SIGTERM);
            ::waitpid(Pid, nullptr, 0);
        }
        std::system(("rm -rf " + Directory).c_str());
    }
    /// The server's port once it listens; 0 when it did not start.
    unsigned short port() {
        if (!waitForFile(Directory + "/port")) {
            return 0;
        }
        return static_cast<unsigned short>(std::stoi(readFile(Directory + "/port")));
    }
    /// The mail received, with its envelope first; empty when none came.
    std::string mail() { return waitForFile(Directory + "/mail") ? readFile(Directory + "/mail") : ""; }

private:
    std::string Directory;
    pid_t Pid = -1;
};

} // namespace

TEST(SMTclientAiosmtpd, DeliversWithAuthPlain) {
    AiosmtpdServer server;
    unsigned short port = server.port();
    ASSERT_NE(0, port) << "aiosmtpd did not start";
    COLstring user = "user", password = "secret";
    SMTmessage message("kova@example.org", "ops@example.org", "Bridge error", "Line one\n.\nLine three",
                       "127.0.0.1", port, &user, &password);
    message.addRecipient("oncall@example.org");
    COLstring errorText;
    COLostream errors(errorText);
    {
        SMTmailQueue queue(&errors, nullptr);
        queue.enqueue(message);
    }
    EXPECT_STREQ("", errorText.c_str());
    std::string mail = server.mail();
    EXPECT_EQ(0u, mail.find("AUTH user\nFROM kova@example.org\nRCPT ops@example.org\n"
                            "RCPT oncall@example.org\n\nDate: "))
        << mail;
    EXPECT_NE(std::string::npos, mail.find("\r\nFrom: kova@example.org\r\n"
                                           "To: ops@example.org, oncall@example.org\r\n"
                                           "Subject: Bridge error\r\n\r\n"
                                           "Line one\r\n.\r\nLine three"))
        << mail;
}

TEST(SMTclientAiosmtpd, WrongPasswordIsLogged) {
    AiosmtpdServer server;
    unsigned short port = server.port();
    ASSERT_NE(0, port) << "aiosmtpd did not start";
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
    EXPECT_EQ(std::string::npos, log.find("wrong"));
    EXPECT_EQ(std::string::npos, std::string(sessionText.c_str()).find("wrong"));
}
