// TEMtestLlpPeer.h - an LLP server on the process's network thread that answers every message,
// and a round trip through it from a plain socket: HL7 traffic that must go on while the web
// server is busy.
#pragma once

#include "COLbinaryBuffer.h"
#include "LLPconnection.h"
#include "NETfunctions.h"
#include "NETlistener.h"
#include "TestLoopback.h"

#include <atomic>
#include <chrono>
#include <poll.h>
#include <string>
#include <thread>

/// Answers each message "ACK <message>" on the connection it came on.
class TEMtestLlpEcho : public NETlistener {
public:
    /// Listens on a free loopback port and returns once it does (or 10 s have passed).
    TEMtestLlpEcho() {
        listen(0, NEThostToAddress("127.0.0.1"));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Listening && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~TEMtestLlpEcho() override {
        close();
        disconnectConnections();
        waitUntilUnused();
    }

    NETconnection* createConnection(uint32_t handle) override { return new Echo(this, handle); }
    void onListening() override { Listening = true; }
    void onError(const NETexception&) override {}

    /// Sends the message in one frame from a new plain connection and waits up to 10 s for the
    /// answer; true when "ACK <message>" came back whole.
    bool roundTrip(const std::string& message) {
        const int peer = connectLocal(port());
        const std::string frame = "\x0b" + message + "\x1c\x0d";
        bool answered = ::send(peer, frame.data(), frame.size(), MSG_NOSIGNAL) == ssize_t(frame.size());
        std::string bytes;
        while (answered && bytes.find("\x1c\x0d") == std::string::npos) {
            pollfd wait{peer, POLLIN, 0};
            char buffer[256];
            ssize_t got = 0;
            answered = ::poll(&wait, 1, 10000) == 1 && (got = ::read(peer, buffer, sizeof buffer)) > 0;
            bytes.append(buffer, got > 0 ? size_t(got) : 0);
        }
        ::close(peer);
        return answered && bytes == "\x0b"
                                    "ACK " +
                                        message + "\x1c\x0d";
    }

private:
    class Echo : public LLPconnection {
    public:
        Echo(NETlistener* owner, uint32_t handle) : LLPconnection(owner, handle) {}
        void onMessage(const COLbinaryBuffer& message) override {
            const std::string answer =
                "ACK " + std::string(reinterpret_cast<const char*>(message.start()), message.size());
            writeMessage(answer.data(), static_cast<uint32_t>(answer.size()));
        }
        void onIgnoredData(const char*) override {}
        void onError(const NETexception&) override {}
    };

    std::atomic<bool> Listening{false};
};
