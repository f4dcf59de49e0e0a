// SMTtestPeer.h - a scripted SMTP server on the loopback address for the SMTP client tests.
//
// The peer accepts one connection per session and runs the test's script on it in a thread of
// its own; everything the client sent is kept, byte for byte, for the test to compare.
#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

/// One accepted connection, driven by the script.
class SMTtestSession {
public:
    explicit SMTtestSession(int fd) : Fd(fd) {}
    /// Sends the bytes.
    void send(const std::string& bytes) { (void)::send(Fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    /// Reads until the received bytes end with the terminator (or the client goes, or 10 s pass)
    /// and returns what came since the last call.
    std::string readUntil(const std::string& terminator) {
        std::string got;
        char byte;
        while (got.size() < terminator.size() ||
               got.compare(got.size() - terminator.size(), terminator.size(), terminator) != 0) {
            pollfd request{Fd, POLLIN, 0};
            if (::poll(&request, 1, 10000) <= 0 || ::recv(Fd, &byte, 1, 0) != 1) {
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
        pollfd request{Fd, POLLIN, 0};
        return ::poll(&request, 1, 10000) > 0 && ::recv(Fd, &byte, 1, 0) == 0;
    }
    /// Everything read so far.
    const std::string& received() const { return Received; }

private:
    int Fd;
    std::string Received;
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
inline unsigned short SMTunusedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}
