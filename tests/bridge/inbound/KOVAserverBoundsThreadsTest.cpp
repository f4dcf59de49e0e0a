// Tests of what an LLP server does with peers that send what it cannot take, or more than it
// holds: frames that are no HL7 message or too long, refused messages sent again, waiting
// messages past the server's places, and the bounds on connections and unfinished frames.
#include "KOVAserverTestSupport.h"

#include "COLerror.h"
#include "KOVAserverListenerPrivate.h"
#include "LLPconnection.h"
#include "LLPframeBudget.h"

#include <atomic>
#include <set>

namespace {

using KOVAserverBoundsThreads = KOVAserverFixture;

const std::string BuiltInHeader = "MSH|^~\\&|||||||ACK|XXX|P|2.4|\r";

struct RejectedCase {
    const char* Name;
    std::string Frame;
    const char* Logged; ///< how the log shows the frame's first bytes
};

TEST_F(KOVAserverBoundsThreads, AFrameThatIsNoHl7MessageIsRejectedAndWritesNothing) {
    const RejectedCase cases[] = {
        {"empty", "", ""},
        {"text", "hello there", "hello there"},
        {"zero bytes", std::string("\0\0", 2), "\\x00\\x00"},
        {"lower case", "msh|^~\\&|SA|SF\r", "msh|^~\\\\&|SA|SF\\r"},
        {"too short for the encoding characters", "MSH|^~", "MSH|^~"},
        {"another segment first", "PID|1\r" + hl7Message("X"),
         "PID|1\\rMSH|^~\\\\&|SA|SF|RA|RF|20260101120000||ADT^A01|X|P|2.4\\rPID|1... (82 bytes in "
         "all)"},
        {"long", std::string(100, 'x'),
         "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx... (100 bytes in all)"},
    };
    addServer("S1");
    startAll();
    LLPtestPeer peer(port());
    for (const RejectedCase& row : cases) {
        SCOPED_TRACE(row.Name);
        peer.send(row.Frame);
        EXPECT_EQ(BuiltInHeader + "MSA|AR|XXX|The message is not an HL7 message.\r", peer.receive());
        EXPECT_TRUE(Log.hasEntry("Server \"S1\": The message is not an HL7 message, it was rejected (" +
                                 std::to_string(row.Frame.size()) + " bytes): " + row.Logged));
    }
    EXPECT_TRUE(KovaMs->descriptors().empty());
    EXPECT_TRUE(KOVAmsTestDouble::filesIn(KovaMs->outgoingDirectory()).empty());
    EXPECT_EQ(1u, recordId());
    EXPECT_TRUE(KOVAserverTestLog::errors().empty());
    // The connection goes on.
    peer.send(hl7Message("NEXT"));
    EXPECT_EQ("AA", segmentField(peer.receive(), "MSA", 1));
    EXPECT_EQ(hl7Message("NEXT"), Directory.read("sender/outgoing/Local.1"));
}

TEST_F(KOVAserverBoundsThreads, AFrameTooLongIsRejectedFromItsFirstSegment) {
    const uint32_t limit = LLPconnection::DefaultMaxFrameSize;
    const std::string text = "The message is longer than 16777216 bytes.";
    struct Case {
        const char* Name;
        std::string Start;
        std::string Reply;
    } cases[] = {
        {"an MSH segment", hl7Message("BIG"),
         "MSH|^~\\&|RA|RF|SA|SF|20260101120000||ACK|ABIG|P|2.4||\rMSA|AR|BIG|" + text + "\r"},
        {"no MSH segment", "PID|1||12345\r", BuiltInHeader + "MSA|AR|XXX|" + text + "\r"},
    };
    addServer("S1");
    startAll();
    LLPtestPeer peer(port());
    for (const Case& row : cases) {
        SCOPED_TRACE(row.Name);
        std::string frame = row.Start;
        frame.resize(limit + 1000, 'x');
        peer.send(frame);
        EXPECT_EQ(row.Reply, peer.receive(30000));
        peer.send(hl7Message("AFTER"));
        EXPECT_EQ("AFTER", segmentField(peer.receive(30000), "MSA", 2));
    }
    EXPECT_EQ(2u, KovaMs->descriptors().size());
    // A frame at the limit is a message like any other.
    std::string atLimit = hl7Message("LIMIT");
    atLimit.resize(limit, 'x');
    peer.send(atLimit);
    EXPECT_EQ("AA", segmentField(peer.receive(30000), "MSA", 1));
}

TEST_F(KOVAserverBoundsThreads, AMessageRefusedOnceIsTakenWhenSentAgain) {
    for (const bool waiting : {false, true}) {
        SCOPED_TRACE(waiting ? "waiting for KOVA MS" : "replying at once");
        Manager.reset();
        KovaMs.reset();
        Server* server;
        {
            COLlocker lock(KOVAconfigurationLock());
            while (Tree->Record.serverList().countOfServer() > 0) {
                Tree->Record.serverList().removeServer(0);
            }
            Tree->Record.kovaMs().sender().setOutgoingDirectory(waiting ? "waited\\outgoing\\"
                                                                        : "blocked\\outgoing\\");
            Tree->Record.kovaMs().sender().setFileDescriptorDirectory(waiting ? "waited\\descriptors\\"
                                                                              : "blocked\\descriptors\\");
        }
        KovaMs = std::make_unique<KOVAmsTestDouble>(Tree->Record.kovaMs(), Directory);
        server = &addServer(waiting ? "W" : "I");
        {
            COLlocker lock(KOVAconfigurationLock());
            server->setDiscardDuplicateMessages(true);
            server->setWaitForAckFromKOVAMS(waiting);
        }
        // The first try fails: a file where the outgoing directory belongs, or KOVA MS's failure.
        if (!waiting) {
            Directory.write("blocked", "a file");
        }
        startAll();
        LLPtestPeer peer(port());
        const std::string message = hl7Message("DUP-1");
        peer.send(message);
        if (waiting) {
            ASSERT_TRUE(KovaMs->waitForDescriptors(1));
            KovaMs->acknowledge(KovaMs->readDescriptor(KovaMs->descriptors()[0]), "failure", "E1");
            KovaMs->moveToProcessed(KovaMs->descriptors()[0]);
        }
        EXPECT_EQ("AE", segmentField(peer.receive(), "MSA", 1));
        if (!waiting) {
            ::unlink((Directory / "blocked").c_str());
        }
        peer.send(message);
        if (waiting) {
            ASSERT_TRUE(KovaMs->waitForDescriptors(1));
            KovaMs->acknowledge(KovaMs->readDescriptor(KovaMs->descriptors()[0]), "success");
        }
        EXPECT_EQ("AA", segmentField(peer.receive(), "MSA", 1));
        ASSERT_EQ(1u, KovaMs->descriptors().size());
        EXPECT_EQ(message, KovaMs->readDescriptor(KovaMs->descriptors()[0]).Payload);
        // What was taken is a duplicate now, as ever: no reply.
        peer.send(message);
        EXPECT_EQ("", peer.receive(500));
        EXPECT_EQ(1u, KovaMs->descriptors().size());
    }
}

TEST_F(KOVAserverBoundsThreads, WaitingMessagesPastTheServersPlacesPauseTheirConnection) {
    constexpr int Messages = 3000;
    Server& server = addServer("S1");
    {
        COLlocker lock(KOVAconfigurationLock());
        server.setWaitForAckFromKOVAMS(true);
        server.setPollTime(5);
    }
    startAll();
    LLPtestPeer peer(port());
    const int before = processThreadCount();
    std::atomic<int> mostThreads{before};
    std::atomic<bool> done{false};
    std::atomic<bool> answering{false};
    // The peer sends every message without waiting for a reply.
    std::thread sender([&] {
        for (int index = 0; index < Messages; ++index) {
            peer.send(hl7Message("P" + std::to_string(index)));
        }
    });
    // KOVA MS answers nothing at first, then every descriptor once; the threads are counted all along.
    std::thread kovams([&] {
        std::set<std::string> answered;
        while (!done) {
            mostThreads = std::max(mostThreads.load(), processThreadCount());
            if (answering) {
                for (const std::string& name : KovaMs->descriptors()) {
                    if (answered.insert(name).second) {
                        KovaMs->acknowledge(KovaMs->readDescriptor(name), "success");
                        KovaMs->moveToProcessed(name);
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const uint32_t places = KOVAserverListenerPrivate::MaxWaitingMessages;
    EXPECT_TRUE(eventually([&] { return Manager->listener(0).messageThreadCount() == places; }));
    EXPECT_TRUE(KovaMs->waitForDescriptors(places));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(places, Manager->listener(0).messageThreadCount());
    EXPECT_EQ(places, KovaMs->descriptors().size());
    answering = true;
    std::set<std::string> replied;
    for (int index = 0; index < Messages; ++index) {
        const std::string reply = peer.receive(30000);
        ASSERT_EQ("AA", segmentField(reply, "MSA", 1)) << index;
        replied.insert(segmentField(reply, "MSA", 2));
    }
    sender.join();
    done = true;
    kovams.join();
    EXPECT_EQ(static_cast<size_t>(Messages), replied.size());
    // Beside the test's own two, the places' threads and some just ended but still listed: a
    // thread per message would be thousands.
    EXPECT_LT(mostThreads.load(), before + 2 + static_cast<int>(places) * 3 / 2);
    EXPECT_EQ(static_cast<unsigned int>(Messages + 1), recordId());
    EXPECT_TRUE(KOVAserverTestLog::errors().empty());
}

/// A log sink that fails once, on the first entry holding the text.
class FailingOnceSink : public COLsink {
public:
    explicit FailingOnceSink(const std::string& text) : Text(text) {}
    uint32_t write(const void* data, uint32_t count) override {
        if (!Failed && std::string(static_cast<const char*>(data), count).find(Text) != std::string::npos) {
            Failed = true;
            throw COLerror("No space left on device", 28);
        }
        return count;
    }
    std::atomic<bool> Failed{false};

private:
    const std::string Text;
};

TEST_F(KOVAserverBoundsThreads, AMessageThreadGoesOnAfterAFailureWhileItWaits) {
    Server& server = addServer("S1");
    {
        COLlocker lock(KOVAconfigurationLock());
        server.setWaitForAckFromKOVAMS(true);
        server.setPollTime(5);
    }
    startAll();
    FailingOnceSink sink("is waiting to for the acknowledgement file");
    COLostream stream(sink);
    KOVAlog::instance().attach(stream);
    struct Detach {
        ~Detach() { KOVAlog::instance().detach(); }
    } detach;
    LLPtestPeer peer(port());
    peer.send(hl7Message("ON"));
    ASSERT_TRUE(KovaMs->waitForDescriptors(1));
    ASSERT_TRUE(eventually([&] { return sink.Failed.load(); }));
    EXPECT_EQ("", peer.receive(100));
    KovaMs->acknowledge(KovaMs->readDescriptor(KovaMs->descriptors()[0]), "success");
    EXPECT_EQ("AA", segmentField(peer.receive(), "MSA", 1));
    EXPECT_TRUE(eventually([&] { return Manager->listener(0).messageThreadCount() == 0; }));
}

TEST_F(KOVAserverBoundsThreads, UnfinishedFramesStayWithinTheProcessBudget) {
    constexpr int Peers = 64;
    constexpr size_t FrameBytes = 15u << 20;
    LLPframeBudget& budget = LLPframeBudget::process();
    EXPECT_EQ(256ull << 20, LLPframeBudget::DefaultLimit);
    EXPECT_EQ(LLPframeBudget::DefaultLimit, budget.limit());
    const uint64_t limit = 16ull << 20;
    const TestFrameBudgetLimit lowered(limit);

    addServer("S1");
    startAll();
    std::vector<std::unique_ptr<LLPtestPeer>> peers;
    for (int index = 0; index < Peers; ++index) {
        peers.push_back(std::make_unique<LLPtestPeer>(port()));
        ASSERT_TRUE(peers.back()->Connected);
    }
    // Each peer starts a frame of 15 MiB and never ends it; eight send at a time.
    const std::string frame = "\x0b" + hl7Message("BIG") + std::string(FrameBytes, 'x');
    std::vector<std::thread> senders;
    for (int lane = 0; lane < 8; ++lane) {
        senders.emplace_back([&, lane] {
            for (int index = lane; index < Peers; index += 8) {
                peers[index]->send(frame, true);
            }
        });
    }
    for (std::thread& sender : senders) {
        sender.join();
    }
    EXPECT_LE(budget.peak(), limit);
    EXPECT_LE(budget.held(), limit);
    // At most one whole frame fits: every other peer was closed, each with its entry.
    const std::string entry =
        "Server Connection: Closed the connection from 127.0.0.1: the messages held for all "
        "connections reached their limit of 16777216 bytes, and its address held the most "
        "(this connection ";
    auto closedEntries = [&] {
        int count = 0;
        for (const std::string& error : KOVAserverTestLog::errors()) {
            count += error.find(entry) == 0;
        }
        return count;
    };
    EXPECT_TRUE(eventually([&] { return closedEntries() >= Peers - 1; }));
    int closed = 0;
    for (const std::unique_ptr<LLPtestPeer>& peer : peers) {
        closed += peer->closedByServer(100);
    }
    EXPECT_GE(closed, Peers - 1);
    EXPECT_EQ(closed, closedEntries());
    // A message still finds room: the new bytes are what counts, not who holds the most.
    LLPtestPeer normal(port());
    normal.send(hl7Message("NORMAL"));
    EXPECT_EQ("AA", segmentField(normal.receive(), "MSA", 1));
    EXPECT_LE(budget.peak(), limit);
    peers.clear();
    EXPECT_TRUE(eventually([&] { return budget.held() == 0; }));
}

TEST_F(KOVAserverBoundsThreads, AFrameWithoutItsNextByteForTheTimeOutClosesItsConnection) {
    constexpr uint32_t Timeout = 300;
    addServer("S1");
    startAll();
    Manager->listener(0).setFrameTimeout(Timeout);
    // A frame begun and left: closed, logged.
    {
        LLPtestPeer peer(port());
        peer.send("\x0bMSH|^~\\&|part", true);
        EXPECT_TRUE(peer.closedByServer(10000));
        EXPECT_TRUE(
            Log.hasEntry("Server Connection: Closed the connection from 127.0.0.1: its unfinished message "
                         "(13 bytes) received no byte for 300 milliseconds."));
    }
    // Quiet between frames, or a frame whose bytes keep coming fast enough: the connection stays.
    LLPtestPeer quiet(port());
    LLPtestPeer steady(port());
    quiet.send(hl7Message("Q1"));
    EXPECT_EQ("Q1", segmentField(quiet.receive(), "MSA", 2));
    // 200 bytes every 75 ms: any one piece is more than a time-out needs at the slowest rate, so
    // only a stall as long as the time-out itself could end the frame.
    ASSERT_EQ(500u, LLPconnection::MinimumFrameRate);
    ASSERT_LT(LLPconnection::MinimumFrameRate * Timeout / 1000, 200u);
    const std::string message = "\x0b" + hl7Message("STEADY", std::string(1200, 'x')) + "\x1c\x0d";
    for (size_t at = 0; at < message.size(); at += 200) {
        steady.send(message.substr(at, 200), true);
        std::this_thread::sleep_for(std::chrono::milliseconds(75));
    }
    EXPECT_EQ("STEADY", segmentField(steady.receive(), "MSA", 2));
    quiet.send(hl7Message("Q2"));
    EXPECT_EQ("Q2", segmentField(quiet.receive(), "MSA", 2));
    EXPECT_EQ(1, Log.countEntries("Server Connection: Closed the connection from 127.0.0.1: its unfinished "
                                  "message (13 bytes) received no byte for 300 milliseconds."));
    // A byte every 100 ms keeps the frame from timing out, but is far too slow: closed within two
    // time-outs of its first byte, with an entry of its own.
    LLPtestPeer trickle(port());
    trickle.send("\x0bMSH|", true);
    bool closed = false;
    for (int sent = 0; sent < 30 && !closed; ++sent) {
        trickle.send("x", true);
        closed = trickle.closedByServer(Timeout / 3);
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(eventually([&] {
        return Log.text().find(
                   "Server Connection: Closed the connection from 127.0.0.1: its unfinished message (") !=
                   std::string::npos &&
               Log.text().find("bytes) arrived slower than 500 bytes a second over 300 milliseconds.") !=
                   std::string::npos;
    }));
}

/// The connections of the listener whose reader holds part of a frame.
int unfinishedFrames(KOVAserverListener& listener) {
    int count = 0;
    listener.forEachConnection([&](NETconnection& connection) {
        count += static_cast<LLPconnection&>(connection).hasUnfinishedFrame();
    });
    return count;
}

TEST_F(KOVAserverBoundsThreads, ConnectionsPastTheMostAreClosedAtOnceWhenNoneMayGo) {
    EXPECT_EQ(2048u, KOVAserverListener::MaxConnections);
    startWaiting();
    KOVAserverListener& listener = Manager->listener(0);
    listener.setMaxConnections(3);
    // Each has a message handed on, waiting for KOVA MS: closing one would lose its answer.
    std::vector<std::unique_ptr<LLPtestPeer>> held;
    for (int index = 0; index < 3; ++index) {
        held.push_back(std::make_unique<LLPtestPeer>(port()));
        held.back()->send(hl7Message("H" + std::to_string(index)));
    }
    EXPECT_TRUE(eventually([&] { return listener.messageThreadCount() == 3; }));
    for (int index = 0; index < 2; ++index) {
        LLPtestPeer extra(port());
        EXPECT_TRUE(extra.closedByServer()) << index;
        // It had not written: a plain close, no reset and no answer.
        EXPECT_EQ(0, extra.CloseError) << index;
    }
    // One entry a minute, however many are closed.
    EXPECT_EQ(1, Log.countEntries("Server \"S1\": Closed 1 new connection(s) at once: the server holds 3 "
                                  "connections, its most."));
    EXPECT_EQ(std::string::npos, Log.text().find("Closed 2 new"));
    ASSERT_TRUE(KovaMs->waitForDescriptors(3));
    for (const std::string& name : KovaMs->descriptors()) {
        KovaMs->acknowledge(KovaMs->readDescriptor(name), "success");
    }
    for (size_t index = 0; index < held.size(); ++index) {
        EXPECT_EQ("AA", segmentField(held[index]->receive(), "MSA", 1)) << index;
    }
    // A place that frees is taken again.
    held.pop_back();
    EXPECT_TRUE(eventually([&] { return listener.connectionCount() == 2; }));
    LLPtestPeer next(port());
    EXPECT_FALSE(next.closedByServer(200));
}

TEST_F(KOVAserverBoundsThreads, AtTheMostTheAddressHoldingTheMostGivesUpItsLongestIdleConnection) {
    addServer("S1");
    startAll();
    KOVAserverListener& listener = Manager->listener(0);
    listener.setMaxConnections(4);
    const std::string entry = "Server \"S1\": Closed 1 idle connection(s) of 127.0.0.2 to make room.";
    // Each connection waits until the one before is accepted, so their idle times are in order.
    LLPtestPeer early(port(), "127.0.0.3");
    EXPECT_TRUE(eventually([&] { return listener.connectionCount() == 1; }));
    // The flood's longest idle connection holds part of a frame, which must not be lost.
    const std::string unfinished = "\x0b" + hl7Message("BUSY");
    LLPtestPeer busy(port(), "127.0.0.2");
    busy.send(unfinished.substr(0, 5), true);
    EXPECT_TRUE(eventually([&] { return unfinishedFrames(listener) == 1; }));
    LLPtestPeer older(port(), "127.0.0.2");
    EXPECT_TRUE(eventually([&] { return listener.connectionCount() == 3; }));
    LLPtestPeer newer(port(), "127.0.0.2");
    EXPECT_TRUE(eventually([&] { return listener.connectionCount() == 4; }));

    LLPtestPeer peer(port());
    peer.send(hl7Message("PEER"));
    EXPECT_EQ("AA", segmentField(peer.receive(), "MSA", 1));
    EXPECT_TRUE(older.closedByServer());
    EXPECT_TRUE(Log.hasEntry(entry));
    // 127.0.0.2 and 127.0.0.1, the new one counted, hold two each: the longer idle goes.
    LLPtestPeer second(port());
    second.send(hl7Message("SECOND"));
    EXPECT_EQ("AA", segmentField(second.receive(), "MSA", 1));
    EXPECT_TRUE(newer.closedByServer());
    // Once a minute: the second close waits for the next entry.
    EXPECT_EQ(1, Log.countEntries(entry));
    EXPECT_EQ(std::string::npos, Log.text().find("Closed 2 idle"));
    // Nothing else went.
    EXPECT_EQ(4u, listener.connectionCount());
    busy.send(unfinished.substr(5) + "\x1c\x0d", true);
    EXPECT_EQ("BUSY", segmentField(busy.receive(), "MSA", 2));
    early.send(hl7Message("EARLY"));
    EXPECT_EQ("EARLY", segmentField(early.receive(), "MSA", 2));
    peer.send(hl7Message("PEER-2"));
    EXPECT_EQ("PEER-2", segmentField(peer.receive(), "MSA", 2));
}

TEST_F(KOVAserverBoundsThreads, AConnectionWhoseMessageWaitsForKovaMsIsNotClosedToMakeRoom) {
    Server& server = addServer("S1");
    {
        COLlocker lock(KOVAconfigurationLock());
        server.setWaitForAckFromKOVAMS(true);
    }
    startAll();
    KOVAserverListener& listener = Manager->listener(0);
    listener.setMaxConnections(2);
    LLPtestPeer waiting(port(), "127.0.0.2");
    waiting.send(hl7Message("WAIT"));
    EXPECT_TRUE(eventually([&] { return listener.messageThreadCount() == 1; }));
    LLPtestPeer quiet(port(), "127.0.0.2");
    EXPECT_TRUE(eventually([&] { return listener.connectionCount() == 2; }));
    // The waiting connection is the longer idle, but its message has no answer yet.
    LLPtestPeer peer(port());
    EXPECT_TRUE(quiet.closedByServer());
    EXPECT_TRUE(KovaMs->waitForDescriptors(1));
    KovaMs->acknowledge(KovaMs->readDescriptor(KovaMs->descriptors().at(0)), "success");
    EXPECT_EQ("AA", segmentField(waiting.receive(), "MSA", 1));
    // Once answered, it may go like any other.
    EXPECT_TRUE(eventually([&] { return listener.messageThreadCount() == 0; }));
    LLPtestPeer next(port(), "127.0.0.2");
    EXPECT_TRUE(waiting.closedByServer());
}

} // namespace
