// NETcontentSourceTest.cpp - a content source follows the bytes written to a connection and is
// pulled a piece at a time as the peer takes them, against plain loopback peers.
#include "NETconnection.h"

#include "COLerror.h"
#include "NETcontentSource.h"
#include "NETexception.h"
#include "NETtestConnection.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

/// Gives the bytes in pieces of the size asked for; tells how far it got and when it goes.
class PatternSource : public NETcontentSource {
public:
    PatternSource(std::string bytes, std::atomic<size_t>& pulled, std::atomic<bool>& deleted)
        : Bytes(std::move(bytes)), Pulled(pulled), Deleted(deleted) {}
    ~PatternSource() override { Deleted = true; }
    uint32_t pull(void* buffer, uint32_t size) override {
        if (FailAt != std::string::npos && Pulled >= FailAt) {
            throw COLerror("the source failed", 1);
        }
        const size_t count = std::min<size_t>(size, Bytes.size() - Pulled);
        std::memcpy(buffer, Bytes.data() + Pulled, count);
        Pulled += count;
        return static_cast<uint32_t>(count);
    }

    /// Pulling throws once this many bytes have been given.
    size_t FailAt = std::string::npos;

private:
    const std::string Bytes;
    std::atomic<size_t>& Pulled;
    std::atomic<bool>& Deleted;
};

/// A client connected to a plain peer whose receive buffer is small.
class NETcontentSourceThreads : public testing::Test {
protected:
    void SetUp() override {
        client.connect("127.0.0.1", server.Port);
        peer = server.accept();
        const int size = 16384;
        setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        ASSERT_TRUE(log.waitFor("client:onConnect"));
    }
    void TearDown() override {
        if (peer >= 0) {
            ::close(peer);
        }
    }
    PatternSource* source(const std::string& bytes) { return new PatternSource(bytes, pulled, deleted); }

    PlainListener server;
    EventLog log;
    Received received;
    RecordingConnection client{log, "client", received};
    int peer = -1;
    std::atomic<size_t> pulled{0};
    std::atomic<bool> deleted{false};
};

TEST_F(NETcontentSourceThreads, TheSourceFollowsTheWrittenBytesAndACloseSendsItAll) {
    const std::string body = pattern(5u << 20);
    client.write("head:", 5);
    client.setContentSource(std::unique_ptr<NETcontentSource>(source(body)));
    // Nothing may be written between the written bytes and the source's.
    EXPECT_THROW(client.write("x", 1), COLerror);
    EXPECT_THROW(client.setContentSource(std::unique_ptr<NETcontentSource>(source("y"))), COLerror);
    client.close();
    EXPECT_TRUE(readPlain(peer, 5 + body.size()) == "head:" + body);
    EXPECT_TRUE(seesEnd(peer));
    EXPECT_TRUE(deleted);
    EXPECT_EQ(0u, client.contentBytesHeld());
    EXPECT_GT(client.peakContentBytesHeld(), 0u);
    EXPECT_LE(client.peakContentBytesHeld(), NETconnection::ContentPieceSize);
    ::close(peer);
    peer = -1;
    ASSERT_TRUE(log.waitFor("client:onDisconnect"));
    EXPECT_TRUE(received.errors().empty());
}

TEST_F(NETcontentSourceThreads, APeerThatStopsReadingHoldsOnePieceUntilItReadsOn) {
    const std::string body = pattern(32u << 20);
    client.setContentSource(std::unique_ptr<NETcontentSource>(source(body)));
    // The sockets fill up and the source is asked for no more.
    size_t seen = 0;
    ASSERT_TRUE(eventually([&] {
        const size_t now = pulled;
        const bool still = now != 0 && now == seen;
        seen = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return still && pulled == now;
    }));
    EXPECT_LT(pulled, body.size());
    EXPECT_LE(client.contentBytesHeld(), NETconnection::ContentPieceSize);
    EXPECT_LE(client.peakContentBytesHeld(), NETconnection::ContentPieceSize);
    EXPECT_TRUE(client.hasPendingOutput());
    // Reading on, the peer gets every byte in order.
    EXPECT_TRUE(readPlain(peer, body.size()) == body);
    EXPECT_TRUE(eventually([&] { return deleted.load(); }));
    EXPECT_TRUE(eventually([&] { return !client.hasPendingOutput(); }));
    EXPECT_TRUE(received.errors().empty());
}

TEST_F(NETcontentSourceThreads, ClosingOrAFailingSourceEndsTheSourceAndTheConnection) {
    // Closed at once while the peer does not read: the source goes with the connection.
    client.setContentSource(std::unique_ptr<NETcontentSource>(source(pattern(32u << 20))));
    ASSERT_TRUE(eventually([&] { return pulled != 0; }));
    client.disconnect();
    EXPECT_TRUE(deleted);
    EXPECT_EQ(0u, client.contentBytesHeld());
    EXPECT_TRUE(received.errors().empty());

    // A source that fails is reported as the connection's error, and closes it.
    ::close(peer);
    deleted = false;
    pulled = 0;
    client.connect("127.0.0.1", server.Port);
    peer = server.accept();
    ASSERT_TRUE(log.waitFor("client:onConnect", 2));
    PatternSource* failing = source(pattern(1u << 20));
    failing->FailAt = 100000;
    client.setContentSource(std::unique_ptr<NETcontentSource>(failing));
    ASSERT_TRUE(log.waitFor("client:onDisconnect", 2));
    EXPECT_TRUE(deleted);
    ASSERT_EQ(1u, received.errors().size());
    EXPECT_EQ(0u, std::string(received.errors()[0].Description()).find("the source failed\n"));
}

} // namespace
