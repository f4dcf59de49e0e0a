// Tests of the LLP servers that wait for KOVA MS before they reply, and of starting, stopping
// and removing servers.
#include "KOVAserverTestSupport.h"

#include "COLerror.h"

#include <atomic>
#include <set>

namespace {

// Plays both sides of a waiting server: a peer sends messages while the test double of KOVA MS
// supplies the results. The usual path is to send, fetch the descriptor with descriptor(), write a
// result with acknowledge(), and only then expect the reply. The descriptor has to come first
// because it names the acknowledgement file. Each waiting message has its own thread, numbered by
// record id, and the tests follow these threads through the log and messageThreadCount(). Later
// tests turn to stopping, removing and naming servers, to ports that cannot be used, and to many
// peers at once.
class KOVAserverWaitThreads : public KOVAserverFixture {
protected:
    /// The descriptor of the message with that record id, once it is there.
    KOVAmsTestDouble::Descriptor descriptor(unsigned int recordId) {
        const std::string name = "Local." + std::to_string(recordId) + ".xml";
        // A fatal ASSERT needs a function that returns void, so a timeout is recorded as a plain
        // failure and the descriptor is read all the same.
        EXPECT_TRUE(eventually([&] {
            const std::vector<std::string> names = KovaMs->descriptors();
            return std::find(names.begin(), names.end(), name) != names.end();
        }));
        return KovaMs->readDescriptor(name);
    }
};

// One result as KOVA MS reports it, with the acknowledgement code that the peer must get for it.
struct ResultCase {
    const char* TransportStatus;
    const char* TransportError;
    const char* Msa1;
};

TEST_F(KOVAserverWaitThreads, TheReplyFollowsKovaMsResult) {
    const ResultCase cases[] = {
        {"success", "", "AA"},
        {"Success", "E42", "AE"}, // exactly "success" only
        {"failure", "E17", "AE"},
        {"", "", "AE"},
    };
    startWaiting(0);
    LLPtestPeer peer(port());
    // All rows use one connection and one server, so record ids run on: row 0 is message W1 with
    // id 1 and Message Thread 1, row 3 is W4 with id 4.
    for (unsigned int index = 0; index < std::size(cases); ++index) {
        const ResultCase& row = cases[index];
        SCOPED_TRACE(row.TransportStatus);
        KOVAserverTestLog::errors(true);
        const unsigned int id = index + 1;
        peer.send(hl7Message("W" + std::to_string(id)));
        KOVAmsTestDouble::Descriptor sent = descriptor(id);
        EXPECT_EQ(Directory / ("sender/filesend_acks/Local." + std::to_string(id)),
                  sent.member("acknowledgementFile"));
        // Nothing before KOVA MS answers.
        EXPECT_EQ("", peer.receive(100));
        const std::string path = KovaMs->acknowledge(sent, row.TransportStatus, row.TransportError);
        const std::string reply = peer.receive();
        EXPECT_EQ(row.Msa1, segmentField(reply, "MSA", 1)) << reply;
        EXPECT_EQ("W" + std::to_string(id), segmentField(reply, "MSA", 2));
        // Directory.read takes a path relative to the test directory, so the directory and its
        // slash are cut off: with /tmp/t, 6 characters long, the rest starts at position 7. The
        // removal is polled because the reply alone does not show that the file is already gone.
        EXPECT_TRUE(
            eventually([&] { return Directory.read(path.substr(Directory.path().size() + 1)).empty(); }));
        const std::string prefix = "Server \"S1\" Message Thread " + std::to_string(id);
        // Waiting for the thread's last entry first lets the checks below look for its earlier
        // entries without polling.
        EXPECT_TRUE(eventually([&] { return Log.hasEntry(prefix + " stopped."); }));
        EXPECT_TRUE(Log.hasEntry(prefix + " started."));
        EXPECT_TRUE(Log.hasEntry(prefix + ": is waiting to for the acknowledgement file: " + path));
        EXPECT_TRUE(Log.hasEntry(prefix + ": found the acknowledgement file: " + path));
        // Converted to std::string so that the characters are compared and not the two pointers.
        if (std::string(row.Msa1) == "AA") {
            EXPECT_TRUE(Log.hasEntry(prefix + ": Successfully sent the message through KOVAMS."));
            EXPECT_TRUE(KOVAserverTestLog::errors().empty());
        } else {
            // Exactly one error is expected per failed row. With an empty error code, as in the
            // last row, the entry simply ends after the colon and blank.
            EXPECT_EQ((std::vector<std::string>{
                          prefix + ": Failed transporting the message through KOVAMS with error code: " +
                          row.TransportError}),
                      KOVAserverTestLog::errors());
        }
    }
    EXPECT_TRUE(eventually([&] { return Manager->listener(0).messageThreadCount() == 0; }));
}

TEST_F(KOVAserverWaitThreads, AHalfWrittenFileIsReadOnceComplete) {
    startWaiting(5);
    LLPtestPeer peer(port());
    peer.send(hl7Message("HALF"));
    KOVAmsTestDouble::Descriptor sent = descriptor(1);
    // The text is kept in a variable because both halves have to be cut from the same string.
    const std::string text = KOVAmsTestDouble::acknowledgementText("success", "", KOVAmsTestDouble::Elements);
    const std::string path = KovaMs->acknowledgementPath(sent);
    KOVAmsTestDouble::writeFirstHalf(path, text);
    // Leaves the server time to come across the incomplete file. Without the pause both halves
    // could be there before its first look, and the test would prove nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    KOVAmsTestDouble::writeRest(path, text);
    EXPECT_EQ("AA", segmentField(peer.receive(), "MSA", 1));
    // Meeting the unfinished file must not be logged as an error, since it turned out complete in
    // the end.
    EXPECT_TRUE(KOVAserverTestLog::errors().empty());
}

TEST_F(KOVAserverWaitThreads, AFileThatStaysMalformedIsANack) {
    startWaiting(0);
    LLPtestPeer peer(port());
    peer.send(hl7Message("BAD"));
    KOVAmsTestDouble::Descriptor sent = descriptor(1);
    const std::string path = KovaMs->acknowledgementPath(sent);
    KOVAmsTestDouble::writeFirstHalf(
        path, KOVAmsTestDouble::acknowledgementText("success", "", KOVAmsTestDouble::Elements));
    // The clock starts after the half file has been written, so the time measured is not
    // lengthened by the work before it.
    const auto start = std::chrono::steady_clock::now();
    const std::string reply = peer.receive();
    // A lower bound only: the server must keep trying for a while and not refuse the message on
    // the first failed read.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
    EXPECT_EQ("AE", segmentField(reply, "MSA", 1)) << reply;
    const std::vector<std::string> errors = KOVAserverTestLog::errors();
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(0u, errors[0].find("Server \"S1\" Message Thread 1: Error in Process Message run:\n"))
        << errors[0];
    // The file stays for whoever looks into it.
    EXPECT_FALSE(Directory.read(path.substr(Directory.path().size() + 1)).empty());
    EXPECT_TRUE(eventually([&] { return Manager->listener(0).messageThreadCount() == 0; }));
}

TEST_F(KOVAserverWaitThreads, StoppingTheServerEndsTheWaitsWithoutReplies) {
    startWaiting(0);
    LLPtestPeer first(port());
    LLPtestPeer second(port());
    first.send(hl7Message("F"));
    second.send(hl7Message("S"));
    // The two peers send without waiting for each other, so either one may have id 1. The test
    // relies only on both ids being present.
    descriptor(1);
    descriptor(2);
    EXPECT_TRUE(eventually([&] { return Manager->listener(0).messageThreadCount() == 2; }));
    Manager->stopServer(0);
    // Checked without polling: when stopServer returns, the message threads must already have
    // ended.
    EXPECT_EQ(0u, Manager->listener(0).messageThreadCount());
    EXPECT_TRUE(first.closedByServer());
    EXPECT_TRUE(second.closedByServer());
    EXPECT_TRUE(Log.hasEntry("Server \"S1\" stopping."));
    EXPECT_TRUE(Log.hasEntry("Server \"S1\" stopped."));
    EXPECT_TRUE(Log.hasEntry("Server \"S1\" Message Thread 1 stopped."));
    EXPECT_TRUE(Log.hasEntry("Server \"S1\" Message Thread 2 stopped."));
    // The whole log is searched, so neither an acknowledgement nor a negative one may have been
    // sent to either peer.
    EXPECT_EQ(std::string::npos, Log.text().find("Sent an acknowledgement"));
    EXPECT_EQ(std::string::npos, Log.text().find("Sent this negative"));
    EXPECT_TRUE(KOVAserverTestLog::errors().empty());

    // A stopped server starts again.
    Manager->startServer(0);
    LLPtestPeer third(port());
    third.send(hl7Message("T"));
    // The restart does not reset the record ids. The two unanswered messages used 1 and 2, so this
    // one is 3.
    KovaMs->acknowledge(descriptor(3), "success");
    EXPECT_EQ("T", segmentField(third.receive(), "MSA", 2));
}

TEST_F(KOVAserverWaitThreads, ADisconnectStopsOnlyThatConnectionsThreads) {
    startWaiting(0);
    LLPtestPeer leaving(port());
    LLPtestPeer staying(port());
    leaving.send(hl7Message("L"));
    // Waiting here before the second peer sends makes sure that the leaving connection owns id 1
    // and the staying one id 2, which the thread numbers below depend on.
    descriptor(1);
    staying.send(hl7Message("S"));
    descriptor(2);
    // The writer starts a message's thread only after its files are on disk.
    EXPECT_TRUE(eventually([&] { return Manager->listener(0).messageThreadCount() == 2; }));
    leaving.reset();
    EXPECT_TRUE(eventually([&] { return Log.hasEntry("Server \"S1\" Message Thread 1 stopped."); }));
    EXPECT_EQ(1u, Manager->listener(0).messageThreadCount());
    // The remaining thread must still be able to deliver its reply after the other connection's
    // thread has ended.
    KovaMs->acknowledge(descriptor(2), "success");
    EXPECT_EQ("S", segmentField(staying.receive(), "MSA", 2));
}

TEST_F(KOVAserverWaitThreads, RemovingAServerLogsStoppingAgain) {
    addServer("S1");
    addServer("S2");
    addServer("S3");
    startAll();
    Manager->stopServer(0);
    Manager->removeServer(0);
    // Stopping the server writes this entry, and removing it afterwards writes it once more
    // although it no longer runs.
    EXPECT_EQ(2, Log.countEntries("Server \"S1\" stopping."));
    EXPECT_EQ(2u, Manager->listenerCount());
    // The listeners behind serve the records that moved forward.
    {
        COLlocker lock(KOVAconfigurationLock());
        // With S1 gone, S2 moves from index 1 to 0 and S3 from 2 to 1, and the listeners must
        // follow their records.
        EXPECT_EQ("S2", str(Manager->listener(0).server().name()));
        EXPECT_EQ("S3", str(Manager->listener(1).server().name()));
    }
    Manager->removeServer(1);
    // S3 was still running, so removing it accounts for both entries by itself.
    EXPECT_EQ(2, Log.countEntries("Server \"S3\" stopping."));
    // Index 0 is S2 by now. A message sent there shows that it kept working through both removals.
    LLPtestPeer peer(port(0));
    peer.send(hl7Message("AFTER"));
    EXPECT_EQ("AFTER", segmentField(peer.receive(), "MSA", 2));
    EXPECT_TRUE(Log.hasEntry("Server \"S2\": Received a message."));
    EXPECT_TRUE(KOVAserverTestLog::errors().empty());
}

TEST_F(KOVAserverWaitThreads, NamesMustBeUnique) {
    addServer("S1");
    addServer("S2");
    addServer("S2");
    try {
        startAll();
        // Reached only when no exception was thrown; FAIL then leaves the test at once.
        FAIL() << "started";
    } catch (const COLerror& error) {
        EXPECT_EQ("Server Manager: Error while starting the TCP/IP server manager:\r\n"
                  "The name \"S2\" is not a unique name.\n",
                  std::string(error.Description()));
        EXPECT_EQ(0x80000100u, error.Code());
    }
    // The servers before the first duplicate stay started.
    ASSERT_EQ(1u, Manager->listenerCount());
    EXPECT_TRUE(Manager->listener(0).isListening());
    // Names are compared with case, so s1 does not clash with S1.
    EXPECT_NO_THROW(Manager->checkUniqueName("s1"));
    EXPECT_THROW(Manager->checkUniqueName("S2"), COLerror);
    // The index is the server's own place, which is left out of the comparison. S1 at 0 has no
    // rival, while S2 at 1 still meets the other S2 at 2.
    EXPECT_NO_THROW(Manager->checkUniqueNameExcept("S1", 0));
    EXPECT_THROW(Manager->checkUniqueNameExcept("S2", 1), COLerror);
}

// A busy port no longer fails the start of the others: its server is logged and tried again.
TEST_F(KOVAserverWaitThreads, ABusyPortIsLoggedAndLeftToBeTriedAgain) {
    Server& first = addServer("S1");
    startAll();
    // Added after startAll, so the fixture's manager does not run this server and only the second
    // manager will try to start it.
    Server& second = addServer("S2");
    // The port on which the fixture's manager is listening and which it keeps during the test, as
    // its listener is not restarted.
    const uint16_t busy = port(0);
    {
        COLlocker lock(KOVAconfigurationLock());
        second.setPort(busy);
        // The other manager's S1 listens elsewhere, so that S2 is the one refused.
        first.setPort(freeLocalPort());
    }
    // Works on the same records as the fixture's manager, now with the changed ports.
    KOVAserverManager other(Tree->Record);
    KOVAserverTestLog::errors(true);
    EXPECT_NO_THROW(other.startAll());
    EXPECT_TRUE(other.listener(0).isListening());
    EXPECT_TRUE(other.isRetrying(1));
    const std::vector<std::string> errors = KOVAserverTestLog::errors();
    ASSERT_FALSE(errors.empty());
    bool logged = false;
    // Looks for at least one matching entry and not for an exact list, since further attempts may
    // log the failure again.
    for (const std::string& entry : errors) {
        logged = logged || entry.find("Server \"S2\": Error while starting:\n") == 0;
    }
    EXPECT_TRUE(logged);
    other.stopAll();
}

TEST_F(KOVAserverWaitThreads, APortOutsideTcpFailsTheStart) {
    // 0 would listen on a port of the system's choosing, 65536 on a wrapped one.
    Server& server = addServer("S1");
    for (const unsigned int port : {65536u, 0u}) {
        SCOPED_TRACE(port);
        {
            COLlocker lock(KOVAconfigurationLock());
            server.setPort(port);
        }
        // Without this the second pass would still see the errors of the first.
        KOVAserverTestLog::errors(true);
        EXPECT_THROW(startAll(), COLerror);
        bool logged = false;
        for (const std::string& entry : KOVAserverTestLog::errors()) {
            logged = logged || entry == "Server \"S1\": Error while starting:\nThe port " +
                                            std::to_string(port) + " is not a TCP port.";
        }
        EXPECT_TRUE(logged);
    }
}

TEST_F(KOVAserverWaitThreads, ManyPeersEachReplyOnce) {
    constexpr int Peers = 20;
    constexpr int Messages = 50;
    startWaiting(1);
    // Atomic because the main thread sets it while the answering thread reads it.
    std::atomic<bool> done{false};
    // KOVA MS answers every descriptor it finds, once.
    std::thread kovams([&] {
        std::set<std::string> answered;
        while (!done) {
            for (const std::string& name : KovaMs->descriptors()) {
                // Answered descriptors stay in the directory and turn up in every scan. The second
                // member of insert's result is true only for a new name, so each message is
                // acknowledged once.
                if (answered.insert(name).second) {
                    KovaMs->acknowledge(KovaMs->readDescriptor(name), "success");
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::vector<std::thread> peers;
    // Each peer thread writes only to the element with its own number, so the counters need no
    // lock. They are read after the threads have been joined.
    std::vector<int> replies(Peers, 0);
    std::vector<int> wrong(Peers, 0);
    for (int p = 0; p < Peers; ++p) {
        // The number is captured by value, because the loop goes on changing p while the thread
        // runs.
        peers.emplace_back([&, p] {
            LLPtestPeer peer(port());
            for (int m = 0; m < Messages; ++m) {
                // Peer and message number make each id unique, such as 3-17, so a reply delivered
                // to the wrong peer or in the wrong order is counted as wrong.
                const std::string id = std::to_string(p) + "-" + std::to_string(m);
                peer.send(hl7Message(id));
                const std::string reply = peer.receive(30000);
                if (segmentField(reply, "MSA", 2) == id && segmentField(reply, "MSA", 1) == "AA") {
                    ++replies[p];
                } else {
                    ++wrong[p];
                }
            }
            // Nothing more comes.
            if (!peer.receive(50).empty()) {
                ++wrong[p];
            }
        });
    }
    for (std::thread& peer : peers) {
        peer.join();
    }
    // Set only after the peers are joined. Ending the answers earlier would leave the last
    // messages waiting for a result.
    done = true;
    kovams.join();
    for (int p = 0; p < Peers; ++p) {
        EXPECT_EQ(Messages, replies[p]) << p;
        EXPECT_EQ(0, wrong[p]) << p;
    }
    // One descriptor and one payload per message, each id once, none overwritten.
    const std::vector<std::string> names = KovaMs->descriptors();
    EXPECT_EQ(static_cast<size_t>(Peers * Messages), names.size());
    std::set<std::string> payloads;
    for (const std::string& name : names) {
        payloads.insert(KovaMs->readDescriptor(name).Payload);
    }
    // The payloads differ from one another, so the set keeps all 20 times 50, that is 1000. A
    // payload overwritten by another message would show up twice and make the set smaller.
    EXPECT_EQ(static_cast<size_t>(Peers * Messages), payloads.size());
    // A thousand messages take the ids 1 to 1000, which leaves the counter at 1001 with no id
    // skipped.
    EXPECT_EQ(static_cast<unsigned int>(Peers * Messages + 1), recordId());
    EXPECT_TRUE(KOVAserverTestLog::errors().empty());
}

} // namespace
