// Tests of the connection an LLP server closes to make room for a new one when it holds its most.
#include "KOVAserverTestSupport.h"

#include "KOVAroomChoice.h"
#include "LLPconnection.h"

#include <atomic>
#include <thread>

namespace {

class KOVAserverRoomThreads : public KOVAserverFixture {
protected:
    KOVAserverListener& listener() { return Manager->listener(0); }
    /// The connections of the listener whose reader holds part of a frame.
    int unfinishedFrames() {
        int count = 0;
        listener().forEachConnection([&](NETconnection& connection) {
            count += static_cast<LLPconnection&>(connection).hasUnfinishedFrame();
        });
        return count;
    }
};

TEST_F(KOVAserverRoomThreads, AHostsMessagesArrivingSteadilyAreNotCutByAFloodOfOneConnectionPerAddress) {
    addServer("S1");
    startAll();
    listener().setMaxConnections(6);
    // The host holds two connections, the most of any address, each inside a message on its way.
    std::unique_ptr<LLPtestPeer> host[2];
    for (int index = 0; index < 2; ++index) {
        host[index] = std::make_unique<LLPtestPeer>(port());
        host[index]->send("\x0b" + hl7Message("HOST-" + std::to_string(index), "NTE|1||"), true);
    }
    // The flood: one connection per address, each inside a frame that hardly moves.
    std::vector<std::unique_ptr<LLPtestPeer>> flood;
    for (int index = 0; index < 4; ++index) {
        flood.push_back(
            std::make_unique<LLPtestPeer>(port(), ("127.0.0." + std::to_string(2 + index)).c_str()));
        flood.back()->send("\x0bMSH|", true);
    }
    ASSERT_TRUE(eventually([&] { return unfinishedFrames() == 6; }));

    // 400 bytes every 40 ms, twenty times the slowest a frame may come, until the flood is done.
    std::atomic<bool> floodDone{false};
    std::thread sender([&] {
        const std::string piece(400, 'X');
        while (!floodDone) {
            for (auto& connection : host) {
                connection->send(piece, true);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        for (auto& connection : host) {
            connection->send("\r\x1c\x0d", true);
        }
    });
    // Every frame is now old enough for its rate to count.
    std::this_thread::sleep_for(KOVAroomChoice::FrameMinimumAge);
    std::vector<std::unique_ptr<LLPtestPeer>> more;
    for (int index = 0; index < 3; ++index) {
        more.push_back(
            std::make_unique<LLPtestPeer>(port(), ("127.0.0." + std::to_string(10 + index)).c_str()));
        more.back()->send("\x0bMSH|", true);
        // As few bytes each, so the oldest of the flood is the slowest.
        EXPECT_TRUE(flood[index]->closedByServer()) << index;
    }
    EXPECT_TRUE(eventually([&] {
        return Log.hasEntry(
            "Server \"S1\": Closed 1 connection(s) of 127.0.0.2 inside an unfinished message to make room.");
    }));
    EXPECT_FALSE(flood[3]->closedByServer(100));
    EXPECT_EQ(6u, listener().connectionCount());
    floodDone = true;
    sender.join();
    for (int index = 0; index < 2; ++index) {
        const std::string reply = host[index]->receive();
        EXPECT_EQ("AA", segmentField(reply, "MSA", 1)) << index;
        EXPECT_EQ("HOST-" + std::to_string(index), segmentField(reply, "MSA", 2)) << index;
    }
}

} // namespace
