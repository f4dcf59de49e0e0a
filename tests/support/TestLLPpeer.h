// TestLLPpeer.h - a scripted LLP peer on 127.0.0.1 for the tests of the LLP servers: it sends
// framed (or raw) bytes and reads the framed replies.
#pragma once

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

/// A blocking socket to a loopback port.
class LLPtestPeer {
public:
    /// Connects from the loopback address from (dotted) when given, so a server sees another peer;
    /// with a receive buffer of that many bytes when receiveBuffer is set.
    explicit LLPtestPeer(uint16_t port, const char* from = nullptr, int receiveBuffer = 0) {
        Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0) {
            ::setsockopt(Socket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        if (from != nullptr) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &local.sin_addr);
            ::bind(Socket, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        Connected = ::connect(Socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~LLPtestPeer() { close(); }
    LLPtestPeer(const LLPtestPeer&) = delete;
    LLPtestPeer& operator=(const LLPtestPeer&) = delete;

    void close() {
        if (Socket >= 0) {
            ::close(Socket);
            Socket = -1;
        }
    }
    /// The port of its own end (host order); 0 when it has none.
    uint16_t localPort() const {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (::getsockname(Socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
            return 0;
        }
        return ntohs(local.sin_port);
    }
    /// Ends the stream it sends (a half-close, as batch senders do); replies can still come.
    void endStream() {
        if (Socket >= 0) {
            ::shutdown(Socket, SHUT_WR);
        }
    }
    /// Closes with a reset (a zero linger time).
    void reset() {
        if (Socket >= 0) {
            const linger abortive{1, 0};
            ::setsockopt(Socket, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        }
        close();
    }
    /// Sends the message in one frame (or the bytes as they stand when raw).
    void send(const std::string& message, bool raw = false) {
        const std::string bytes = raw ? message : "\x0b" + message + "\x1c\x0d";
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t count = ::send(Socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count <= 0) {
                return;
            }
            sent += static_cast<size_t>(count);
        }
    }
    /// Sends as much of the bytes as the system takes without waiting, as a sender that
    /// pipelines does; returns how many it took.
    size_t sendWhatFits(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t count =
                ::send(Socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (count <= 0) {
                break;
            }
            sent += static_cast<size_t>(count);
        }
        return sent;
    }
    /// The next reply, without its frame; "" when none came within the time or the peer closed.
    std::string receive(int milliseconds = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            const size_t start = Buffer.find('\x0b');
            const size_t stop = Buffer.find("\x1c\x0d");
            if (start != std::string::npos && stop != std::string::npos && stop > start) {
                const std::string reply = Buffer.substr(start + 1, stop - start - 1);
                Buffer.erase(0, stop + 2);
                return reply;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || Closed) {
                return "";
            }
            pollfd wait{Socket, POLLIN, 0};
            if (::poll(&wait, 1, static_cast<int>(left.count())) != 1) {
                return "";
            }
            char chunk[4096];
            const ssize_t count = ::recv(Socket, chunk, sizeof chunk, 0);
            if (count <= 0) {
                Closed = true;
                CloseError = count < 0 ? errno : 0;
            } else {
                Buffer.append(chunk, static_cast<size_t>(count));
            }
        }
    }
    /// Whether the server closed the connection within the time (nothing more arrives).
    bool closedByServer(int milliseconds = 10000) {
        receive(milliseconds);
        return Closed;
    }

    bool Connected = false;
    /// Once closed: 0 for the server's plain close, else the errno of the read (ECONNRESET).
    int CloseError = 0;

private:
    int Socket = -1;
    std::string Buffer;
    bool Closed = false;
};
