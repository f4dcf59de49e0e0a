// Tests of the LLP client's sending thread reading its own answer: where the frames are read, and
// how the wait ends when the connection goes.
#include "LLPtestClient.h"

#include "COLlocker.h"
#include "PLTcurrentThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

/// Records which thread ran the framing reader for each frame.
class ThreadRecordingClient : public TestClient {
public:
    using TestClient::TestClient;
    void onMessage(const COLbinaryBuffer& message) override {
        Readers.push_back(PLTgetCurrentThreadId());
        TestClient::onMessage(message);
    }
    /// Under the connection's lock, as onMessage runs.
    std::vector<uint32_t> readers() {
        COLlocker locker(lock());
        return Readers;
    }

private:
    std::vector<uint32_t> Readers;
};

/// Waits at the gate in onDisconnect, as a loaded machine may keep the thread that closed the
/// socket between the close and the report.
class GatedClient : public TestClient {
public:
    explicit GatedClient(Gate& gate) : Door(gate) {}
    /// Closed first: the network thread may be in one of its handlers.
    ~GatedClient() override {
        NETconnection::disconnect();
        waitUntilUnused();
    }
    void onDisconnect() override {
        Door.arrive();
        TestClient::onDisconnect();
    }

private:
    Gate& Door;
};

class LLPclientOwnReadThreads : public ::testing::Test {
protected:
    void start(TestClient* client) {
        Client.reset(client);
        ASSERT_FALSE(connect(*Client, "127.0.0.1", Server.Port).failed);
        Peer = Server.accept();
        ASSERT_GE(Peer, 0);
    }
    void TearDown() override {
        Door.open();
        Client.reset();
        if (Peer >= 0) {
            ::close(Peer);
        }
    }

    PlainListener Server;
    Gate Door;
    std::unique_ptr<TestClient> Client;
    int Peer = -1;
};

TEST_F(LLPclientOwnReadThreads, TheSendingThreadReadsItsAnswerAndTheNetworkThreadTheRest) {
    auto* client = new ThreadRecordingClient(10000, 0);
    start(client);
    std::thread peer([&] {
        for (int k = 0; k < 20; ++k) {
            writePlain(Peer, llpFrame("ACK:" + readFrame(Peer)));
        }
    });
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ("ACK:M" + std::to_string(k), send(*client, "M" + std::to_string(k)).acknowledgement);
    }
    peer.join();
    // An answer that arrives before the wait begins may be taken by the network thread, which
    // hands it over all the same; the sending thread reads the others itself.
    const std::vector<uint32_t> readers = client->readers();
    ASSERT_EQ(20u, readers.size());
    EXPECT_GT(std::count(readers.begin(), readers.end(), PLTgetCurrentThreadId()), 0);

    // A frame while nothing waits is the network thread's, and is dropped.
    ASSERT_TRUE(writePlain(Peer, llpFrame("stray")));
    ASSERT_TRUE(client->waitForFrames(21));
    EXPECT_NE(PLTgetCurrentThreadId(), client->readers().back());
    std::thread again([&] { writePlain(Peer, llpFrame("ACK:" + readFrame(Peer))); });
    EXPECT_EQ("ACK:M20", send(*client, "M20").acknowledgement);
    again.join();
}

TEST_F(LLPclientOwnReadThreads, APeerThatClosesBetweenMessagesIsNoticedWhileTheClientIsIdle) {
    start(new TestClient(10000, 0));
    for (int k = 0; k < 3; ++k) {
        std::thread peer([&] { writePlain(Peer, llpFrame("ACK:" + readFrame(Peer))); });
        EXPECT_EQ("ACK:M" + std::to_string(k), send(*Client, "M" + std::to_string(k)).acknowledgement);
        peer.join();
    }
    // The sending thread keeps the reads a moment after its answer; then they are the network
    // thread's again, and it sees the close.
    ::close(Peer);
    Peer = -1;
    ASSERT_TRUE(eventually([&] { return !Client->isConnected(); }));
    EXPECT_EQ("Disconnected", Client->stateName());
}

TEST_F(LLPclientOwnReadThreads, AClientFoundNotConnectedIsDisconnectedBeforeItHearsOfTheEnd) {
    start(new GatedClient(Door));
    ::close(Peer);
    Peer = -1;
    ASSERT_TRUE(Door.waitForArrival());
    EXPECT_FALSE(Client->isConnected());
    EXPECT_EQ("Disconnected", Client->stateName());
    // Not "The connection was lost.": the send sees the state a caller sees.
    EXPECT_EQ(0u, send(*Client, "M0").code);
    Door.open();

    // The report that comes after does not touch the next connection.
    ASSERT_FALSE(connect(*Client, "127.0.0.1", Server.Port).failed);
    Peer = Server.accept();
    ASSERT_GE(Peer, 0);
    std::thread peer([&] { writePlain(Peer, llpFrame("ACK:" + readFrame(Peer))); });
    EXPECT_EQ("ACK:M1", send(*Client, "M1").acknowledgement);
    peer.join();
    EXPECT_EQ("Connected", Client->stateName());
}

TEST_F(LLPclientOwnReadThreads, ADisconnectFromAnotherThreadEndsTheWaitAtOnceWithCode3) {
    start(new TestClient(60000, 5));
    std::thread other([&] {
        readFrame(Peer);
        Client->disconnect();
    });
    const auto started = std::chrono::steady_clock::now();
    const Outcome outcome = send(*Client, "MSH|1");
    other.join();
    EXPECT_EQ(3u, outcome.code);
    EXPECT_EQ("The connection was lost.", outcome.text);
    EXPECT_TRUE(Client->retries().empty());
    // Well before the first time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ("Disconnected", Client->stateName());
}

TEST_F(LLPclientOwnReadThreads, AResetDuringTheWaitEndsItWithCode3AndTheClientConnectsAgain) {
    start(new TestClient(60000, 5));
    std::thread peer([&] {
        readFrame(Peer);
        const linger abort{1, 0};
        setsockopt(Peer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::close(Peer);
        Peer = -1;
    });
    const Outcome outcome = send(*Client, "MSH|1");
    peer.join();
    EXPECT_EQ(3u, outcome.code);
    EXPECT_EQ("Disconnected", Client->stateName());
    // The network thread still learns of the end and closes the connection.
    ASSERT_TRUE(eventually([&] { return !Client->isConnected(); }));
    EXPECT_FALSE(connect(*Client, "127.0.0.1", Server.Port).failed);
    Peer = Server.accept();
    std::thread answer([&] { writePlain(Peer, llpFrame("ACK:" + readFrame(Peer))); });
    EXPECT_EQ("ACK:MSH|2", send(*Client, "MSH|2").acknowledgement);
    answer.join();
}

} // namespace
