// Tests of an LLP server under hostile and vanished peers: frames kept open a byte at a time,
// complete frames held while every place is taken, one address with many connections, peers
// that end their stream and wait for their answers, peers that reset, and the probing of peers
// that go quiet.
#include "KOVAserverTestSupport.h"

#include "KOVAcleanUpThread.h"
#include "KOVAroomChoice.h"
#include "KOVAserverConnection.h"
#include "KOVAserverListenerPrivate.h"
#include "LLPframeBudget.h"

#include <algorithm>
#include <dirent.h>
#include <netinet/tcp.h>
#include <sys/stat.h>

namespace {

class KOVAserverHostileThreads : public KOVAserverFixture {
protected:
    KOVAserverListener& listener() { return Manager->listener(0); }
    /// How many level-1 entries begin with the text.
    static int errorsBeginning(const std::string& text) {
        const std::vector<std::string> errors = KOVAserverTestLog::errors();
        return static_cast<int>(std::count_if(
            errors.begin(), errors.end(), [&](const std::string& error) { return error.find(text) == 0; }));
    }
    /// The connections of the listener whose reader holds part of a frame.
    int unfinishedFrames() {
        int count = 0;
        listener().forEachConnection([&](NETconnection& connection) {
            count += static_cast<LLPconnection&>(connection).hasUnfinishedFrame();
        });
        return count;
    }
};

TEST_F(KOVAserverHostileThreads, FramesKeptOpenAByteAtATimeGiveWayToAPeerAtAnotherAddress) {
    addServer("S1");
    startAll();
    listener().setMaxConnections(6);
    // One host fills the server, each connection inside a frame that it keeps going.
    std::vector<std::unique_ptr<LLPtestPeer>> flood;
    for (int index = 0; index < 6; ++index) {
        flood.push_back(std::make_unique<LLPtestPeer>(port(), "127.0.0.2"));
        flood.back()->send("\x0bMSH|", true);
        ASSERT_TRUE(eventually([&] { return unfinishedFrames() == index + 1; }));
    }
    // Old enough for their rate to count.
    std::this_thread::sleep_for(KOVAroomChoice::FrameMinimumAge);
    // A byte each, the oldest frame's last: its last byte is the newest, its frame still the
    // slowest since its first byte.
    for (int index = 5; index >= 0; --index) {
        flood[index]->send("^", true);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    LLPtestPeer peer(port());
    peer.send(hl7Message("PEER"));
    EXPECT_EQ("AA", segmentField(peer.receive(), "MSA", 1));
    EXPECT_TRUE(flood[0]->closedByServer());
    EXPECT_TRUE(eventually([&] {
        return Log.hasEntry(
            "Server \"S1\": Closed 1 connection(s) of 127.0.0.2 inside an unfinished message to make room.");
    }));
    // Nothing else went: the rest of the flood still holds its frames.
    EXPECT_EQ(6u, listener().connectionCount());
    EXPECT_FALSE(flood[1]->closedByServer(100));
    // The flood's next connection takes the place of its own oldest frame; that close is told
    // once the log's interval is over, with nothing else happening.
    listener().setClosedLogInterval(300);
    LLPtestPeer more(port(), "127.0.0.2");
    EXPECT_TRUE(flood[1]->closedByServer());
    EXPECT_TRUE(eventually([&] {
        return Log.countEntries("Server \"S1\": Closed 1 connection(s) of 127.0.0.2 inside an unfinished "
                                "message to make room.") == 2;
    }));
    peer.send(hl7Message("PEER-2"));
    EXPECT_EQ("PEER-2", segmentField(peer.receive(), "MSA", 2));
}

TEST_F(KOVAserverHostileThreads, HeldFramesCountAgainstTheBudgetAndTheAddressHoldingTheMostGivesWay) {
    constexpr size_t FrameBytes = 1536u << 10;
    LLPframeBudget& budget = LLPframeBudget::process();
    const uint64_t limit = 4ull << 20;
    const TestFrameBudgetLimit lowered(limit);

    startWaiting();
    listener().setMaxServerWaitingMessages(1);
    LLPtestPeer first(port());
    first.send(hl7Message("FIRST"));
    ASSERT_TRUE(eventually([&] { return listener().messageThreadCount() == 1; }));
    const auto entry = [](const std::string& peer) {
        return "Server Connection: Closed the connection from " + peer +
               ": the messages held for all connections reached their limit of 4194304 bytes, and "
               "its address held the most (this connection ";
    };
    // Each peer sends one complete message that finds no place: its connection holds it. One at a
    // time, each read whole before the next, so that only the held frames fill the budget.
    const auto sendHeld = [&](const std::string& address, const std::string& id) {
        auto peer = std::make_unique<LLPtestPeer>(port(), address.c_str());
        peer->send(hl7Message(id, std::string(FrameBytes, 'x')));
        return peer;
    };
    std::vector<std::unique_ptr<LLPtestPeer>> flood;
    flood.push_back(sendHeld("127.0.0.2", "FLOOD0"));
    flood.push_back(sendHeld("127.0.0.2", "FLOOD1"));
    ASSERT_TRUE(eventually([&] { return budget.heldBy(inet_addr("127.0.0.2")) >= 2 * FrameBytes; }));
    // A third from the same address finds it holding the most: that connection goes.
    flood.push_back(sendHeld("127.0.0.2", "FLOOD2"));
    ASSERT_TRUE(eventually([&] { return errorsBeginning(entry("127.0.0.2")) == 1; }));
    EXPECT_TRUE(flood.back()->closedByServer());
    // A peer at another address is given room: the flood's address gives up a held frame.
    std::unique_ptr<LLPtestPeer> other = sendHeld("127.0.0.3", "OTHER");
    ASSERT_TRUE(eventually([&] { return budget.heldBy(inet_addr("127.0.0.3")) >= FrameBytes; }));
    EXPECT_EQ(2, errorsBeginning(entry("127.0.0.2")));
    EXPECT_EQ(0, errorsBeginning(entry("127.0.0.3")));
    EXPECT_LE(budget.peak(), limit);
    EXPECT_FALSE(other->closedByServer(200));
    // The kept frames go on once places are free, and are answered.
    listener().setMaxServerWaitingMessages(8);
    EXPECT_EQ(1, acknowledge("FIRST"));
    EXPECT_EQ("AA", segmentField(first.receive(), "MSA", 1));
    EXPECT_TRUE(eventually([&] { return holds("OTHER"); }));
    EXPECT_EQ(1, acknowledge("OTHER"));
    EXPECT_EQ("OTHER", segmentField(other->receive(), "MSA", 2));
    int floodAnswered = 0;
    EXPECT_TRUE(eventually([&] {
        acknowledge("FLOOD");
        return KovaMs->descriptors().empty();
    }));
    for (const std::unique_ptr<LLPtestPeer>& peer : flood) {
        floodAnswered += segmentField(peer->receive(1000), "MSA", 1) == "AA";
    }
    EXPECT_EQ(1, floodAnswered);
    flood.clear();
    other.reset();
    EXPECT_TRUE(eventually([&] { return budget.held() == 0; }));
}

TEST_F(KOVAserverHostileThreads,
       AnAddressHoldingItsShareOfPlacesPausesItsNextConnectionWhileOthersAreAnswered) {
    EXPECT_EQ(512u, KOVAserverListenerPrivate::MaxAddressWaitingMessages);
    EXPECT_EQ(KOVAserverListenerPrivate::MaxServerWaitingMessages / 2,
              KOVAserverListenerPrivate::MaxAddressWaitingMessages);
    startWaiting();
    // Eight connections of one address hold its share (made small here) between them.
    listener().setMaxAddressWaitingMessages(8);
    std::vector<std::unique_ptr<LLPtestPeer>> sender;
    for (int index = 0; index < 8; ++index) {
        sender.push_back(std::make_unique<LLPtestPeer>(port(), "127.0.0.2"));
        sender.back()->send(hl7Message("SENDER" + std::to_string(index)));
        ASSERT_TRUE(eventually([&] { return listener().messageThreadCount() == uint32_t(index + 1); }));
    }
    LLPtestPeer ninth(port(), "127.0.0.2");
    ninth.send(hl7Message("NINTH"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(8u, listener().messageThreadCount());
    EXPECT_FALSE(holds("NINTH"));
    // Another address still finds places.
    LLPtestPeer other(port(), "127.0.0.3");
    other.send(hl7Message("OTHER"));
    ASSERT_TRUE(eventually([&] { return holds("OTHER"); }));
    EXPECT_EQ(1, acknowledge("OTHER"));
    EXPECT_EQ("AA", segmentField(other.receive(), "MSA", 1));
    // A place of the address given back lets its paused connection go on.
    EXPECT_EQ(1, acknowledge("SENDER3"));
    EXPECT_EQ("AA", segmentField(sender[3]->receive(), "MSA", 1));
    EXPECT_TRUE(eventually([&] { return holds("NINTH"); }));
    EXPECT_EQ(1, acknowledge("NINTH"));
    EXPECT_EQ("NINTH", segmentField(ninth.receive(), "MSA", 2));
}

TEST_F(KOVAserverHostileThreads, APeerThatEndsItsStreamGetsTheAnswersOfWhatItSent) {
    // "S0" answers once the files are written, "S1" once KOVA MS has sent the message.
    addServer("S0");
    startWaiting();
    KOVAserverListener& waiting = Manager->listener(1);
    {
        SCOPED_TRACE("answered by the writer");
        LLPtestPeer batch(port(0));
        for (int index = 0; index < 50; ++index) {
            batch.send(hl7Message("BATCH" + std::to_string(index)));
        }
        batch.endStream();
        for (int index = 0; index < 50; ++index) {
            EXPECT_EQ("BATCH" + std::to_string(index), segmentField(batch.receive(), "MSA", 2));
        }
        EXPECT_TRUE(batch.closedByServer());
    }
    {
        SCOPED_TRACE("answered once KOVA MS has sent them, however long that takes");
        LLPtestPeer batch(port(1));
        for (int index = 0; index < 3; ++index) {
            batch.send(hl7Message("WAIT" + std::to_string(index)));
        }
        batch.endStream();
        ASSERT_TRUE(eventually([&] { return waiting.messageThreadCount() == 3; }));
        EXPECT_FALSE(batch.closedByServer(300));
        EXPECT_EQ(3, acknowledge("WAIT"));
        // Each message's thread answers as KOVA MS's result comes.
        std::set<std::string> answered;
        for (int index = 0; index < 3; ++index) {
            answered.insert(segmentField(batch.receive(), "MSA", 2));
        }
        EXPECT_EQ((std::set<std::string>{"WAIT0", "WAIT1", "WAIT2"}), answered);
        EXPECT_TRUE(batch.closedByServer());
    }
    {
        SCOPED_TRACE("paused for the server's places: what it sent before its end gets places as they come");
        waiting.setMaxServerWaitingMessages(2);
        LLPtestPeer batch(port(1));
        for (int index = 0; index < 4; ++index) {
            batch.send(hl7Message("PAUSED" + std::to_string(index)));
        }
        ASSERT_TRUE(eventually([&] { return waiting.messageThreadCount() == 2; }));
        batch.endStream();
        EXPECT_FALSE(batch.closedByServer(300));
        std::set<std::string> answered;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (answered.size() < 4 && std::chrono::steady_clock::now() < end) {
            for (int count = acknowledge("PAUSED"); count > 0; --count) {
                const std::string reply = batch.receive();
                ASSERT_NE("", reply);
                answered.insert(segmentField(reply, "MSA", 2));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ((std::set<std::string>{"PAUSED0", "PAUSED1", "PAUSED2", "PAUSED3"}), answered);
        EXPECT_TRUE(batch.closedByServer());
    }
}

TEST_F(KOVAserverHostileThreads, AHalfClosedBatchLargerThanThePlacesIsAnsweredWholeAsThePlacesComeBack) {
    // A Message Thread that ends after the peer's end tells its connection under the link's lock,
    // while the writer starts the next thread of the same link: the two must not wait for each
    // other. Many rounds of places make that meeting likely.
    constexpr int Messages = 300;
    startWaiting(1);
    listener().setMaxServerWaitingMessages(4);
    LLPtestPeer batch(port());
    for (int index = 0; index < Messages; ++index) {
        batch.send(hl7Message("HALF" + std::to_string(index)));
    }
    batch.endStream();
    std::set<std::string> answered;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (answered.size() < size_t(Messages) && std::chrono::steady_clock::now() < end) {
        for (int count = acknowledge("HALF"); count > 0; --count) {
            const std::string reply = batch.receive();
            ASSERT_NE("", reply) << answered.size() << " answered";
            answered.insert(segmentField(reply, "MSA", 2));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(size_t(Messages), answered.size());
    EXPECT_TRUE(batch.closedByServer());
}

TEST_F(KOVAserverHostileThreads,
       ASenderThatGoesBehindItsPipelinedMessagesIsLetGoWhenItsSystemRefusesTheAnswers) {
    const uint32_t places = KOVAserverListenerPrivate::MaxWaitingMessages;
    startWaiting();
    // Taken whole by the sender's system, more than the server's socket holds while its reads
    // pause, less than the connection still takes while its messages are held back.
    std::string backlog;
    for (int index = 0; backlog.size() < 300000; ++index) {
        backlog += "\x0b" + hl7Message("PIPE" + std::to_string(index)) + "\x1c\x0d";
    }
    ASSERT_LT(backlog.size(), KOVAserverListener::PausedReadAhead);
    LLPtestPeer sender(port());
    ASSERT_EQ(backlog.size(), sender.sendWhatFits(backlog));
    ASSERT_TRUE(eventually([&] { return listener().messageThreadCount() == places; }));
    // The sender goes; its end comes after everything it sent, as a batch sender's half-close
    // would: the connection stays for the answers.
    sender.close();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(1u, listener().connectionCount());
    // The first answers meet a reset from the sender's system: the connection ends, and the
    // messages it still held are dropped unanswered.
    EXPECT_EQ(int(places), acknowledge("PIPE"));
    EXPECT_TRUE(eventually([&] {
        return Log.text().find("Server Connection: The connection closed with ") != std::string::npos;
    }));
    EXPECT_TRUE(eventually([&] { return listener().connectionCount() == 0; }));
    EXPECT_TRUE(eventually([&] { return listener().messageThreadCount() == 0; }));
}

TEST_F(KOVAserverHostileThreads, APeerThatEndsItsStreamAndThenGoesIsNoticedWhileItsAnswerWaits) {
    startWaiting();
    LLPtestPeer peer(port());
    peer.send(hl7Message("GONE"));
    ASSERT_TRUE(eventually([&] { return listener().messageThreadCount() == 1; }));
    // The connection looks at its health at each close time-out while it owes answers.
    listener().forEachConnection([](NETconnection& connection) { connection.setCloseTimeout(100); });
    peer.endStream();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(1u, listener().messageThreadCount());
    peer.reset();
    EXPECT_TRUE(eventually([&] { return listener().messageThreadCount() == 0; }));
    EXPECT_TRUE(eventually([&] { return listener().connectionCount() == 0; }));
    EXPECT_EQ(1, errorsBeginning("Server Connection Error:\n"));
}

TEST_F(KOVAserverHostileThreads, TheAcknowledgementOfAMessageWhosePeerLeftIsRemovedWhenItComes) {
    startWaiting();
    KOVAcleanUpThread cleanUp(&Tree->Record.kovaMs());
    cleanUp.start();
    LLPtestPeer peer(port());
    peer.send(hl7Message("LEFT"));
    ASSERT_TRUE(KovaMs->waitForDescriptors(1));
    ASSERT_TRUE(eventually([&] { return listener().messageThreadCount() == 1; }));
    peer.reset();
    ASSERT_TRUE(eventually([&] { return listener().messageThreadCount() == 0; }));
    // KOVA MS answers late: nobody reads its file, and the clean-up removes it.
    const KOVAmsTestDouble::Descriptor sent = KovaMs->readDescriptor(KovaMs->descriptors().at(0));
    const std::string path = KovaMs->acknowledge(sent, "success");
    EXPECT_TRUE(eventually([&] { return ::access(path.c_str(), F_OK) != 0; }, 5000)) << path;
    cleanUp.stop();
}

TEST_F(KOVAserverHostileThreads, ResetsFromOneAddressAreOneErrorPerSeries) {
    EXPECT_EQ(60u, KOVAserverListenerPrivate::ErrorSeriesQuiet);
    addServer("S1");
    startAll();
    listener().inner().ErrorSeriesTime = 2000;
    const auto resetFrom = [&](const char* address) {
        LLPtestPeer peer(port(), address);
        ASSERT_TRUE(eventually([&] { return listener().connectionCount() == 1; }));
        peer.reset();
        ASSERT_TRUE(eventually([&] { return listener().connectionCount() == 0; }));
    };
    const auto connectionErrors = [&] {
        const std::string all = Log.text();
        int count = 0;
        for (size_t at = all.find("Server Connection Error:"); at != std::string::npos;
             at = all.find("Server Connection Error:", at + 1)) {
            ++count;
        }
        return count;
    };
    for (int index = 0; index < 200; ++index) {
        resetFrom("127.0.0.2");
    }
    // Every reset is logged; the first of the series alone at level 1, so mailed.
    EXPECT_TRUE(eventually([&] { return connectionErrors() == 200; }));
    EXPECT_EQ(1, errorsBeginning("Server Connection Error:\n"));
    // Another address begins its own series.
    resetFrom("127.0.0.3");
    EXPECT_TRUE(eventually([&] { return errorsBeginning("Server Connection Error:\n") == 2; }));
    // Once the first address has been quiet for the series time, its next reset begins a new one.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    resetFrom("127.0.0.2");
    EXPECT_TRUE(eventually([&] { return errorsBeginning("Server Connection Error:\n") == 3; }));
}

/// The descriptor of this process's socket whose peer is the local port, or -1.
int acceptedSocketOf(uint16_t peerPort) {
    int found = -1;
    if (DIR* descriptors = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(descriptors)) {
            const int descriptor = std::atoi(entry->d_name);
            struct stat status;
            sockaddr_in peer{};
            socklen_t length = sizeof peer;
            if (entry->d_name[0] != '.' && ::fstat(descriptor, &status) == 0 && S_ISSOCK(status.st_mode) &&
                ::getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
                peer.sin_family == AF_INET && ntohs(peer.sin_port) == peerPort) {
                found = descriptor;
            }
        }
        ::closedir(descriptors);
    }
    return found;
}

TEST_F(KOVAserverHostileThreads, AcceptedConnectionsHaveTheSystemProbeAPeerThatGoesQuiet) {
    addServer("S1");
    startAll();
    LLPtestPeer peer(port());
    ASSERT_TRUE(eventually([&] { return listener().connectionCount() == 1; }));
    const int socket = acceptedSocketOf(peer.localPort());
    ASSERT_GE(socket, 0);
    const struct {
        const char* Name;
        int Level;
        int Option;
        int Expected;
    } options[] = {
        {"on", SOL_SOCKET, SO_KEEPALIVE, 1},
        {"idle seconds", IPPROTO_TCP, TCP_KEEPIDLE, 60},
        {"seconds between probes", IPPROTO_TCP, TCP_KEEPINTVL, 15},
        {"probes", IPPROTO_TCP, TCP_KEEPCNT, 4},
        // Within three minutes in all, whether a probe or an answer goes unacknowledged.
        {"unacknowledged milliseconds", IPPROTO_TCP, TCP_USER_TIMEOUT, 120000},
    };
    for (const auto& option : options) {
        SCOPED_TRACE(option.Name);
        int value = -1;
        socklen_t length = sizeof value;
        ASSERT_EQ(0, ::getsockopt(socket, option.Level, option.Option, &value, &length));
        EXPECT_EQ(option.Expected, value);
    }
    // A live peer that is merely quiet answers the probes: its connection stays.
    listener().setKeepAlive(1, 1, 1, 1500);
    LLPtestPeer quiet(port());
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    quiet.send(hl7Message("QUIET"));
    EXPECT_EQ("QUIET", segmentField(quiet.receive(), "MSA", 2));
}

} // namespace
