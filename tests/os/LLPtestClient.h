// LLPtestClient.h - an LLP client that records what it is told, and helpers that run its calls.
#pragma once

#include "LLPclient.h"

#include "COLbinaryBuffer.h"
#include "COLerror.h"
#include "LLPclientState.h"
#include "LLPtestSupport.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using Strings = std::vector<std::string>;

/// Records the retries, the acknowledgements, the reports and the frames that reached it.
class TestClient : public LLPclient {
public:
    // Timeouts are in milliseconds. With the default of no retries, a send that gets no answer
    // ends after one ackTimeout.
    TestClient(uint32_t ackTimeout = 10000, uint32_t retries = 0) {
        setConnectTimeout(10000);
        setAckTimeout(ackTimeout);
        setMaxRetries(retries);
    }
    // Has to finish before the members go: a callback still running on another thread would lock
    // Mutex and append to the vectors.
    ~TestClient() override {
        NETconnection::disconnect();
        waitUntilUnused();
    }
    void onRetry(unsigned retry) override {
        std::lock_guard<std::mutex> guard(Mutex);
        Retries.push_back(retry);
    }
    // Kept as "message=acknowledgement", so a test can compare a pair as one string.
    void onAcknowledgement(const COLstring& message, const COLstring& acknowledgement) override {
        std::lock_guard<std::mutex> guard(Mutex);
        Acknowledged.push_back(std::string(message.c_str()) + "=" + acknowledgement.c_str());
    }
    void onIgnoredData(const char* text) override {
        std::lock_guard<std::mutex> guard(Mutex);
        Ignored.push_back(text);
    }
    void onMessage(const COLbinaryBuffer& message) override {
        // The base class handles the frame first and outside the lock. Mutex is not recursive, so
        // a callback made from in there that records something would block forever if it were
        // already held. Counting afterwards means that a test woken by waitForFrames finds the
        // frame already handled.
        LLPclient::onMessage(message);
        std::lock_guard<std::mutex> guard(Mutex);
        ++Frames;
        Changed.notify_all();
    }
    // Counts all frames since construction, not those after the call, so a frame that came earlier
    // satisfies it at once. Returns false after ten seconds.
    bool waitForFrames(int count) {
        std::unique_lock<std::mutex> guard(Mutex);
        return Changed.wait_for(guard, std::chrono::seconds(10), [&] { return Frames >= count; });
    }
    // Returns a copy made under the lock, as do the two getters below, so the caller can inspect
    // it while callbacks go on appending.
    std::vector<unsigned> retries() {
        std::lock_guard<std::mutex> guard(Mutex);
        return Retries;
    }
    Strings acknowledged() {
        std::lock_guard<std::mutex> guard(Mutex);
        return Acknowledged;
    }
    Strings ignored() {
        std::lock_guard<std::mutex> guard(Mutex);
        return Ignored;
    }
    std::string stateName() const { return clientState().name(); }

private:
    // Guards the recorded lists and Frames, which callbacks write and the test's thread reads.
    std::mutex Mutex;
    std::condition_variable Changed;
    std::vector<unsigned> Retries;
    Strings Acknowledged;
    Strings Ignored;
    int Frames = 0;
};

/// What a send ended with.
struct Outcome {
    bool failed = false;
    uint32_t code = 0;
    std::string text;
    std::string acknowledgement;
};

// Turns a thrown COLerror into a value that a test can compare, and that can be carried out of a
// thread. On failure the acknowledgement stays empty; other exceptions pass through.
inline Outcome send(LLPclient& client, const std::string& message) {
    Outcome outcome;
    COLstring acknowledgement;
    try {
        client.sendMessage(message.c_str(), acknowledgement);
        outcome.acknowledgement = acknowledgement.c_str();
    } catch (const COLerror& error) {
        outcome.failed = true;
        outcome.code = error.Code();
        outcome.text = error.Description();
    }
    return outcome;
}

inline Outcome connect(LLPclient& client, const char* host, uint16_t port) {
    Outcome outcome;
    try {
        client.connect(host, port);
    } catch (const COLerror& error) {
        outcome.failed = true;
        outcome.code = error.Code();
        outcome.text = error.Description();
    }
    return outcome;
}

/// A client connected to a plain peer.
class LLPclientFixture : public ::testing::Test {
protected:
    // A failed ASSERT leaves only this function, and the calling test goes on after it.
    void start(uint32_t ackTimeout, uint32_t retries) {
        Client.reset(new TestClient(ackTimeout, retries));
        // Can return before accept is called, because the system completes the handshake for a
        // listening socket by itself.
        ASSERT_FALSE(connect(*Client, "127.0.0.1", Server.Port).failed);
        Peer = Server.accept();
        ASSERT_GE(Peer, 0);
        ASSERT_EQ("Connected", Client->stateName());
    }
    void TearDown() override {
        // The client goes while its peer is still open, so it does not meet a close by the peer
        // during the teardown.
        Client.reset();
        if (Peer >= 0) {
            ::close(Peer);
        }
    }

    PlainListener Server;
    std::unique_ptr<TestClient> Client;
    // Stays -1 until a connection is accepted, which tells TearDown whether there is a descriptor
    // to close.
    int Peer = -1;
};
