// SMTtestPeer.h - a scripted SMTP server on the loopback address for the SMTP client tests.
//
// The peer accepts one connection per session and runs the test's script on it in a thread of
// its own; everything the client sent is kept, byte for byte, for the test to compare. A script
// can upgrade its session to TLS as a STARTTLS server does:
//
//   s.send("220 go\r\n");
//   upgraded = s.startTls(cert, key);
//   s.readLine(); // the EHLO that follows, read through TLS
#pragma once

#include "TestFreePort.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

/// One accepted connection, driven by the script.
class SMTtestSession {
public:
    explicit SMTtestSession(int fd) : Fd(fd) {}
    ~SMTtestSession() {
        SSL_free(Tls);
        SSL_CTX_free(TlsContext);
    }
    SMTtestSession(const SMTtestSession&) = delete;
    SMTtestSession& operator=(const SMTtestSession&) = delete;

    /// Sends the bytes (through TLS once upgraded).
    void send(const std::string& bytes) {
        if (Tls) {
            size_t written = 0;
            (void)SSL_write_ex(Tls, bytes.data(), bytes.size(), &written);
        } else {
            (void)::send(Fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        }
    }
    /// Reads until the received bytes end with the terminator (or the client goes, or 10 s pass)
    /// and returns what came since the last call.
    std::string readUntil(const std::string& terminator) {
        std::string got;
        char byte;
        while (got.size() < terminator.size() ||
               got.compare(got.size() - terminator.size(), terminator.size(), terminator) != 0) {
            if (readByte(&byte) != 1) {
                break;
            }
            got += byte;
        }
        Received += got;
        return got;
    }
    /// Reads one command line.
    std::string readLine() { return readUntil("\r\n"); }
    /// Waits up to 10 s for the client to close; true when it did.
    bool waitForClose() {
        char byte;
        return readByte(&byte) == 0;
    }
    /// Makes the close that ends the session a reset (RST) instead of an orderly one.
    void resetOnClose() {
        linger abort{1, 0};
        ::setsockopt(Fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    /// Everything read so far (the plain text, also after an upgrade).
    const std::string& received() const { return Received; }

    /// Runs the server's side of a TLS handshake with the certificate and key (PEM files) and
    /// returns whether it succeeded; a client that stays silent fails it after about 10 s. After
    /// success every read and write goes through TLS; after a failure they stay on the plain
    /// connection.
    bool startTls(const std::string& certFile, const std::string& keyFile) {
        // OpenSSL writes with write(2): a client that has gone would raise SIGPIPE in this thread.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        timeval limit{10, 0};
        ::setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(Fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        SSL* tls = context ? SSL_new(context) : nullptr;
        const bool ok = tls && SSL_use_certificate_file(tls, certFile.c_str(), SSL_FILETYPE_PEM) == 1 &&
                        SSL_use_PrivateKey_file(tls, keyFile.c_str(), SSL_FILETYPE_PEM) == 1 &&
                        SSL_set_fd(tls, Fd) == 1 && SSL_accept(tls) == 1;
        ERR_clear_error();
        if (!ok) {
            SSL_free(tls);
            SSL_CTX_free(context);
            return false;
        }
        // A client that closes without a TLS goodbye has still closed.
        SSL_set_options(tls, SSL_OP_IGNORE_UNEXPECTED_EOF);
        Tls = tls;
        TlsContext = context;
        return true;
    }

private:
    /// Reads one byte, waiting up to 10 s: 1 when read, 0 when the client closed, -1 otherwise.
    int readByte(char* byte) {
        if (Tls) {
            size_t got = 0;
            if (SSL_read_ex(Tls, byte, 1, &got) == 1) {
                return 1;
            }
            const int error = SSL_get_error(Tls, 0);
            ERR_clear_error();
            return error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
        }
        pollfd request{Fd, POLLIN, 0};
        if (::poll(&request, 1, 10000) <= 0) {
            return -1;
        }
        const ssize_t got = ::recv(Fd, byte, 1, 0);
        return got < 0 ? -1 : static_cast<int>(got);
    }

    int Fd;
    std::string Received;
    SSL_CTX* TlsContext = nullptr;
    SSL* Tls = nullptr;
};

class SMTtestPeer {
public:
    using Script = std::function<void(SMTtestSession&)>;

    /// Listens on 127.0.0.1 on a free port and runs the scripts, one per accepted connection.
    explicit SMTtestPeer(std::vector<Script> scripts) : Scripts(std::move(scripts)) {
        Listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(Listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(Listener, reinterpret_cast<sockaddr*>(&address), &length);
        Port = ntohs(address.sin_port);
        ::listen(Listener, 4);
        Thread = std::thread([this] { serve(); });
    }
    ~SMTtestPeer() {
        if (Thread.joinable()) {
            Thread.join();
        }
        ::close(Listener);
    }
    unsigned short port() const { return Port; }
    /// Waits until every script has run, then gives what each session received.
    std::vector<std::string> transcripts() {
        if (Thread.joinable()) {
            Thread.join();
        }
        return Transcripts;
    }

private:
    void serve() {
        for (const Script& script : Scripts) {
            pollfd request{Listener, POLLIN, 0};
            if (::poll(&request, 1, 20000) <= 0) {
                return;
            }
            int fd = ::accept(Listener, nullptr, nullptr);
            SMTtestSession session(fd);
            script(session);
            ::close(fd);
            Transcripts.push_back(session.received());
        }
    }

    std::vector<Script> Scripts;
    std::vector<std::string> Transcripts;
    int Listener = -1;
    unsigned short Port = 0;
    std::thread Thread;
};

/// A port on 127.0.0.1 where nothing listens.
inline unsigned short SMTunusedPort() { return freeLocalPort(); }
