// TEMtestLlpPeer.h - an LLP server on the process's network thread beside the web server, and a
// plain client that makes one round trip with it: what the web server does to that thread shows
// in whether the answer comes.
#pragma once

#include "COLbinaryBuffer.h"
#include "LLPconnection.h"
#include "NETfunctions.h"
#include "NETlistener.h"
#include "TestLoopback.h"

#include <chrono>
#include <poll.h>
#include <string>
#include <thread>

/// An accepted connection that answers every message with "ACK " and the message.
class TEMtestLlpAnswering : public LLPconnection {
public:
    TEMtestLlpAnswering(NETlistener* owner, uint32_t handle) : LLPconnection(owner, handle) {}
    void onMessage(const COLbinaryBuffer& message) override {
        const std::string answer =
            "ACK " + std::string(reinterpret_cast<const char*>(message.start()), message.size());
        writeMessage(answer.data(), static_cast<uint32_t>(answer.size()));
    }
    void onIgnoredData(const char*) override {}
    void onError(const NETexception&) override {}
};

/// The LLP server: listens on 127.0.0.1 at once, on a port the system chooses.
class TEMtestLlpServer : public NETlistener {
public:
    TEMtestLlpServer() {
        listen(0, NEThostToAddress("127.0.0.1"));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (port() == 0 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~TEMtestLlpServer() override {
        close();
        disconnectConnections();
        waitUntilUnused();
    }
    NETconnection* createConnection(uint32_t handle) override {
        return new TEMtestLlpAnswering(this, handle);
    }
    void onError(const NETexception&) override {}

    /// Sends the message on a new connection and returns the answer, or "<none>" when no whole
    /// answer came within 10 s.
    std::string roundTrip(const std::string& message) {
        const int descriptor = connectLocal(port());
        const std::string frame = "\x0b" + message + "\x1c\x0d";
        std::string answer = "<none>";
        if (::send(descriptor, frame.data(), frame.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(frame.size())) {
            std::string bytes;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (bytes.find("\x1c\x0d") == std::string::npos) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    end - std::chrono::steady_clock::now());
                pollfd wait{descriptor, POLLIN, 0};
                char buffer[256];
                ssize_t count = 0;
                if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) != 1 ||
                    (count = ::read(descriptor, buffer, sizeof buffer)) <= 0) {
                    break;
                }
                bytes.append(buffer, static_cast<size_t>(count));
            }
            const size_t trailer = bytes.find("\x1c\x0d");
            if (trailer != std::string::npos && bytes[0] == '\x0b') {
                answer = bytes.substr(1, trailer - 1);
            }
        }
        ::close(descriptor);
        return answer;
    }
};
