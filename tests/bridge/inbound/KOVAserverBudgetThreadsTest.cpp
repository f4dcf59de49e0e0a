// Tests of what an LLP server holds for its peers in one budget: answers a peer does not read,
// and unfinished frames of one host that must not keep another host's messages out.
#include "KOVAserverTestSupport.h"

#include "KOVAserverConnection.h"
#include "LLPframeBudget.h"

#include <algorithm>
#include <thread>

namespace {

class KOVAserverBudgetThreads : public KOVAserverFixture {
protected:
    KOVAserverListener& listener() { return Manager->listener(0); }
    /// Whether a connection of the listener has its reads stopped for unsent answers.
    bool anyOutputPaused() {
        bool paused = false;
        listener().forEachConnection([&](NETconnection& connection) {
            paused = paused || static_cast<LLPconnection&>(connection).isOutputPaused();
        });
        return paused;
    }
    /// When the listener's connections last read a byte.
    std::chrono::steady_clock::time_point lastByteTime() {
        std::chrono::steady_clock::time_point last{};
        listener().forEachConnection([&](NETconnection& connection) {
            last = std::max(last, static_cast<LLPconnection&>(connection).lastByteTime());
        });
        return last;
    }
};

TEST_F(KOVAserverBudgetThreads, APeerThatReadsNoAnswersIsNotReadFromPastItsBoundAndItsAnswersCount) {
    // The built-in answer repeats the control id twice: half a MiB an answer.
    const std::string id(256u << 10, 'I');
    const auto frame = [&](int index) {
        return "\x0b" + hl7Message(std::to_string(index) + id) + "\x1c\x0d";
    };
    addServer("S1");
    startAll();
    LLPtestPeer peer(port(), nullptr, 4096);
    // It sends what its system takes and reads nothing, until the system takes no more: the
    // server has stopped reading it.
    int messages = 0;
    std::string rest;
    auto lastTaken = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually(
        [&] {
            if (rest.empty()) {
                rest = frame(messages++);
            }
            const size_t taken = peer.sendWhatFits(rest);
            rest.erase(0, taken);
            if (taken != 0) {
                lastTaken = std::chrono::steady_clock::now();
            }
            return anyOutputPaused() &&
                   std::chrono::steady_clock::now() - lastTaken > std::chrono::milliseconds(500);
        },
        60000));
    const uint64_t held = LLPframeBudget::process().heldBy(inet_addr("127.0.0.1"));
    EXPECT_GT(held, uint64_t(KOVAserverListener::MaxUnsentAnswers));
    // The reads stay stopped: no byte more is read. What was read before the stop is still
    // stored and answered, as slowly as a loaded disk takes it (a lull in the stores says
    // nothing), and whole messages still wait unread once it is.
    const auto lastRead = lastByteTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(lastRead, lastByteTime());
    size_t stored = 0;
    ASSERT_TRUE(eventually(
        [&] {
            const size_t before = KovaMs->descriptors().size();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            stored = KovaMs->descriptors().size();
            return stored == before;
        },
        60000));
    EXPECT_EQ(lastRead, lastByteTime());
    EXPECT_LT(stored + 1, size_t(messages));
    EXPECT_TRUE(anyOutputPaused());
    // Once the peer reads, the rest is read and answered, in order.
    std::vector<std::string> answers;
    std::thread reader([&] {
        for (int index = 0; index < messages; ++index) {
            answers.push_back(peer.receive());
        }
    });
    peer.send(rest, true);
    reader.join();
    ASSERT_EQ(size_t(messages), answers.size());
    for (int index = 0; index < messages; ++index) {
        EXPECT_EQ("AA", segmentField(answers[index], "MSA", 1)) << index;
        EXPECT_EQ(std::to_string(index) + id, segmentField(answers[index], "MSA", 2)) << index;
    }
    EXPECT_FALSE(anyOutputPaused());
    EXPECT_EQ(size_t(messages), KovaMs->descriptors().size());
}

TEST_F(KOVAserverBudgetThreads, APeerThatReadsEachAnswerAsItGoesIsNeverStopped) {
    constexpr int Messages = 1000;
    addServer("S1");
    startAll();
    LLPtestPeer peer(port());
    std::atomic<bool> stopped{false};
    std::thread sender([&] {
        for (int index = 0; index < Messages; ++index) {
            peer.send(hl7Message("SEQ" + std::to_string(index)));
            stopped = stopped || anyOutputPaused();
        }
    });
    int answered = 0;
    for (int index = 0; index < Messages; ++index) {
        answered += segmentField(peer.receive(), "MSA", 2) == "SEQ" + std::to_string(index);
    }
    sender.join();
    EXPECT_EQ(Messages, answered);
    EXPECT_FALSE(stopped);
}

TEST_F(KOVAserverBudgetThreads, UnfinishedFramesOfOneHostGiveWayToAnotherHostsMessages) {
    constexpr int Flood = 32;
    constexpr size_t FrameBytes = 140u << 10;
    const uint64_t limit = 4ull << 20;
    const TestFrameBudgetLimit lowered(limit);
    LLPframeBudget& budget = LLPframeBudget::process();
    addServer("S1");
    startAll();
    // One host keeps frames open until the budget is full; its own last ones find no room.
    std::vector<std::unique_ptr<LLPtestPeer>> flood;
    const std::string part = "\x0b" + hl7Message("FLOOD", std::string(FrameBytes, 'f'));
    for (int index = 0; index < Flood; ++index) {
        flood.push_back(std::make_unique<LLPtestPeer>(port(), "127.0.0.2"));
        flood.back()->send(part, true);
    }
    ASSERT_TRUE(eventually([&] { return budget.held() + FrameBytes > limit; }));
    const std::string entry =
        "Server Connection: Closed the connection from 127.0.0.2: the messages held for all connections "
        "reached their limit of 4194304 bytes, and its address held the most (this connection ";
    const auto floodCloses = [&] {
        int count = 0;
        for (const std::string& error : KOVAserverTestLog::errors()) {
            count += error.find(entry) == 0;
        }
        return count;
    };
    const int refused = floodCloses();
    // Another host's messages, small and large, are each taken and answered: the host that holds
    // the most gives way.
    for (const size_t size : {64u << 10, 512u << 10, 1u << 20}) {
        SCOPED_TRACE(size);
        LLPtestPeer peer(port());
        peer.send(hl7Message("LEGIT" + std::to_string(size), std::string(size, 'l')));
        EXPECT_EQ("AA", segmentField(peer.receive(), "MSA", 1));
    }
    EXPECT_GT(floodCloses(), refused);
    EXPECT_LE(budget.peak(), limit);
    for (const std::string& error : KOVAserverTestLog::errors()) {
        EXPECT_EQ(std::string::npos, error.find("from 127.0.0.1:")) << error;
    }
    flood.clear();
    EXPECT_TRUE(eventually([&] { return budget.held() == 0; }));
}

} // namespace
