// TestAiosmtpd.h - a real SMTP server (Debian's python3-aiosmtpd) on 127.0.0.1 in a child process, plain or
// with STARTTLS, that keeps what it received in files for the test to read.
#pragma once

#include "TestFreePort.h"
#include "TestTempDir.h"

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

namespace aiosmtpd {

// Runs in argv[1] (a directory) and takes AUTH PLAIN from user/secret only. It listens on the first
// port of argv[2] (ports and commas) that is still free by then. argv[3] "plain" offers no STARTTLS
// and takes AUTH unencrypted; "starttls" offers it with the certificate argv[4] and key argv[5],
// and refuses every command but EHLO, NOOP, STARTTLS and QUIT, and AUTH, before it.
// Files in the directory:
//   port            the port it listens on, once it does
//   mail            the mail received last: "TLS yes|no", "AUTH <login>|none", "FROM", "RCPT" lines,
//                   a blank line, the content
//   mail.<n>        the same for the n-th mail received, counted from 1
//   auth            one line per AUTH the authenticator judged: "<mechanism> <login> TLS yes|no"
//   received.plain  every byte the client sent before a TLS upgrade
//   received.tls    every byte the client sent after it, decrypted
//   closed          a line each time a client that sent something has gone
inline const char* const ServerScript = R"(
import errno, os, ssl, sys, time
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

folder, ports, mode = sys.argv[1], [int(port) for port in sys.argv[2].split(',')], sys.argv[3]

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
    received = 0

    async def handle_DATA(self, server, session, envelope):
        text = tls(session) + b'\n'
        text += b'AUTH ' + (session.login_data if session.authenticated else b'none') + b'\n'
        text += b'FROM ' + envelope.mail_from.encode() + b'\n'
        for rcpt in envelope.rcpt_tos:
            text += b'RCPT ' + rcpt.encode() + b'\n'
        Handler.received += 1
        publish('mail.%d' % Handler.received, text + b'\n' + envelope.original_content)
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
    context.load_cert_chain(sys.argv[4], sys.argv[5])
    settings = dict(authenticator=authenticator, auth_require_tls=True, tls_context=context,
                    require_starttls=True)

for port in ports:
    controller = RecordingController(Handler(), hostname='127.0.0.1', port=port, **settings)
    try:
        controller.start()
        break
    except OSError as error:
        if error.errno != errno.EADDRINUSE or port == ports[-1]:
            raise
publish('port', str(port).encode())
while True:
    time.sleep(1)
)";

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Waits up to 30 s for the file to appear.
inline bool waitForFile(const std::string& path) {
    for (int i = 0; i < 600; ++i) {
        if (::access(path.c_str(), F_OK) == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

inline bool contains(const std::string& text, const std::string& part) {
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
    std::string mail() const { return waitedFile("mail"); }
    /// The n-th mail received (from 1), as mail() gives it; waits up to 30 s, empty when none came.
    std::string mail(int n) const { return waitedFile("mail." + std::to_string(n)); }
    /// Waits up to 30 s for the server to see the client go; false when it did not.
    bool waitForClientGone() const { return waitForFile(Directory / "closed"); }
    /// Whatever the named file of the server holds now (see ServerScript); empty when it is missing.
    std::string file(const char* name) const { return readFile(Directory / name); }

private:
    /// The named file of the server once it appears, within 30 s; empty when it did not.
    std::string waitedFile(const std::string& name) const {
        return waitForFile(Directory / name) ? readFile(Directory / name) : "";
    }
    void start(const std::vector<std::string>& settings) {
        std::ofstream(Directory / "server.py") << ServerScript;
        // Everything the child needs is made before fork: only exec-safe calls run after it.
        // Three ports: another program may take one before the server listens.
        const uint16_t first = freeLocalPort();
        const uint16_t second = freeLocalPort();
        const std::string ports =
            std::to_string(first) + "," + std::to_string(second) + "," + std::to_string(freeLocalPort());
        std::vector<std::string> arguments = {"python3", Directory / "server.py", Directory.path(), ports};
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

} // namespace aiosmtpd

using aiosmtpd::AiosmtpdServer;
