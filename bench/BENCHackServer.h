// BENCHackServer.h - the benches' own LLP server that answers every message at once.
#pragma once

#include "COLbinaryBuffer.h"
#include "LLPconnection.h"
#include "NETexception.h"
#include "NETfunctions.h"
#include "NETserverListener.h"

#include "llp_c_peer.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/// The acknowledgement the C peer answers with, without its framing bytes.
inline const std::string& BENCHackBody() {
    static const std::string Body(llp_c_ack + 1, std::strlen(llp_c_ack) - 3);
    return Body;
}

/// A listener on 127.0.0.1 (a port of the system's choosing) that builds an LLP connection for
/// each peer, each answering every message with the acknowledgement on the network thread.
class BENCHackServer : public NETserverListener {
public:
    class Connection : public LLPconnection {
    public:
        explicit Connection(uint32_t handle) : LLPconnection(nullptr, handle) {}
        ~Connection() override {
            NETconnection::disconnect();
            waitUntilUnused();
        }
        void onMessage(const COLbinaryBuffer&) override {
            writeMessage(BENCHackBody().data(), static_cast<uint32_t>(BENCHackBody().size()));
        }
        void onIgnoredData(const char*) override {}
        void onError(const NETexception&) override {}
    };

    BENCHackServer() {
        listen(0, NEThostToAddress("127.0.0.1"));
        while (!isListening()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~BENCHackServer() override {
        close();
        waitUntilUnused();
        std::lock_guard<std::mutex> guard(Mutex);
        Connections.clear();
    }
    void onConnectionAccepted() override {
        std::lock_guard<std::mutex> guard(Mutex);
        Connections.emplace_back(new Connection(acceptedSocket()));
    }

private:
    std::mutex Mutex;
    std::vector<std::unique_ptr<Connection>> Connections;
};
