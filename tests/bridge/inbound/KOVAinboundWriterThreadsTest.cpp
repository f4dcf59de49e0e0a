// The server's writer: no reply goes out before its message's files and their directory entries
// are flushed, replies keep each connection's order, flushes are shared by a batch, and a writer
// whose files fail answers with NACKs and goes on.
#include "KOVAinboundWriter.h"
#include "KOVAserverTestSupport.h"
#include "LLPframeBudget.h"

#include <condition_variable>

#include <cstdio>
#include <map>

namespace {

/// The writer's steps and the peers' receipts, in the order they happened.
class StepLog {
public:
    StepLog() {
        KOVAinboundWriter::setObserver([this](const std::string& step, const std::string& path) {
            add(step + " " + path);
            if (step == "sync") {
                // A window in which a reply sent too early would arrive.
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        });
    }
    ~StepLog() { KOVAinboundWriter::setObserver(nullptr); }
    void add(const std::string& entry) {
        std::lock_guard<std::mutex> lock(Mutex);
        Entries.push_back(entry);
    }
    std::vector<std::string> entries() {
        std::lock_guard<std::mutex> lock(Mutex);
        return Entries;
    }
    /// The position of the first entry equal to entry, or -1.
    static long find(const std::vector<std::string>& entries, const std::string& entry, long from = 0) {
        for (long index = from; index < static_cast<long>(entries.size()); ++index) {
            if (entries[static_cast<size_t>(index)] == entry) {
                return index;
            }
        }
        return -1;
    }

private:
    std::mutex Mutex;
    std::vector<std::string> Entries;
};

using KOVAinboundWriterThreads = KOVAserverFixture;

TEST_F(KOVAinboundWriterThreads, RepliesFollowTheFlushesAndKeepTheirOrder) {
    constexpr int Peers = 8;
    constexpr int PerPeer = 12;
    StepLog steps;
    addServer("S1");
    startAll();
    // Each peer sends all its messages at once; every fourth frame is no HL7 message, whose
    // rejection must still wait behind the ACKs before it.
    std::vector<std::thread> peers;
    std::vector<std::vector<std::string>> replies(Peers);
    for (int peerIndex = 0; peerIndex < Peers; ++peerIndex) {
        peers.emplace_back([&, peerIndex] {
            LLPtestPeer peer(port());
            std::string burst;
            for (int index = 0; index < PerPeer; ++index) {
                const std::string id = "W" + std::to_string(peerIndex) + "-" + std::to_string(index);
                burst += "\x0b" + (index % 4 == 3 ? "not hl7 " + id : hl7Message(id)) + "\x1c\x0d";
            }
            peer.send(burst, true);
            for (int index = 0; index < PerPeer; ++index) {
                const std::string reply = peer.receive();
                const std::string id = segmentField(reply, "MSA", 2);
                steps.add("received " + id);
                replies[static_cast<size_t>(peerIndex)].push_back(segmentField(reply, "MSA", 1) + " " + id);
            }
        });
    }
    for (std::thread& peer : peers) {
        peer.join();
    }
    Manager->stopAll();

    for (int peerIndex = 0; peerIndex < Peers; ++peerIndex) {
        std::vector<std::string> expected;
        for (int index = 0; index < PerPeer; ++index) {
            const std::string id = "W" + std::to_string(peerIndex) + "-" + std::to_string(index);
            // The built-in rejection carries no control id of the frame.
            expected.push_back(index % 4 == 3 ? "AR " : "AA " + id);
        }
        for (std::string& reply : replies[static_cast<size_t>(peerIndex)]) {
            if (reply.compare(0, 3, "AR ") == 0) {
                reply = "AR ";
            }
        }
        EXPECT_EQ(expected, replies[static_cast<size_t>(peerIndex)]) << "peer " << peerIndex;
    }
    // Each acknowledged message: both files flushed before either was placed, the payload placed
    // first, each directory synced after its file was placed, all before the peer received the ACK.
    const std::vector<std::string> entries = steps.entries();
    int syncs = 0;
    for (const std::string& entry : entries) {
        syncs += entry.compare(0, 5, "sync ") == 0 ? 1 : 0;
    }
    int checked = 0;
    for (const std::string& name : KovaMs->descriptors()) {
        const KOVAmsTestDouble::Descriptor descriptor = KovaMs->readDescriptor(name);
        const std::string id = segmentField(descriptor.Payload, "MSH", 9);
        const std::string payload = descriptor.member("payloadFile");
        const std::string path = KovaMs->descriptorDirectory() + name;
        const long received = StepLog::find(entries, "received " + id);
        ASSERT_GE(received, 0) << id;
        const long payloadPlaced = StepLog::find(entries, "place " + payload);
        const long descriptorPlaced = StepLog::find(entries, "place " + path);
        ASSERT_GE(payloadPlaced, 0) << id;
        ASSERT_GE(descriptorPlaced, 0) << id;
        EXPECT_LT(StepLog::find(entries, "flush " + payload), payloadPlaced) << id;
        EXPECT_LT(StepLog::find(entries, "flush " + path), payloadPlaced) << id;
        const long payloadSynced =
            StepLog::find(entries, "sync " + KovaMs->outgoingDirectory(), payloadPlaced);
        const long descriptorSynced =
            StepLog::find(entries, "sync " + KovaMs->descriptorDirectory(), descriptorPlaced);
        ASSERT_GE(payloadSynced, 0) << id;
        ASSERT_GE(descriptorSynced, 0) << id;
        // A descriptor never takes its name before its payload has one.
        EXPECT_LT(payloadPlaced, descriptorPlaced) << id;
        EXPECT_LT(payloadSynced, received) << id;
        EXPECT_LT(descriptorSynced, received) << id;
        ++checked;
    }
    EXPECT_EQ(Peers * (PerPeer - PerPeer / 4), checked);
    // Messages that arrived together shared their directories' flushes.
    EXPECT_LT(syncs, 2 * checked);
}

TEST_F(KOVAinboundWriterThreads, FailingFilesGiveNacksAndTheServerGoesOn) {
    addServer("S1");
    startAll();
    LLPtestPeer peer(port());
    peer.send(hl7Message("BEFORE"));
    ASSERT_EQ("AA", segmentField(peer.receive(), "MSA", 1));

    // The descriptors' directory turns into a file: no descriptor can be made (root too).
    std::string descriptors = KovaMs->descriptorDirectory();
    descriptors.pop_back();
    ASSERT_EQ(0, std::rename(descriptors.c_str(), (descriptors + ".away").c_str()));
    Directory.write(descriptors.substr(Directory.path().size() + 1), "in the way");
    std::string burst;
    for (const char* id : {"F1", "F2", "F3"}) {
        burst += "\x0b" + hl7Message(id) + "\x1c\x0d";
    }
    peer.send(burst, true);
    for (const char* id : {"F1", "F2", "F3"}) {
        const std::string reply = peer.receive();
        EXPECT_EQ("AE", segmentField(reply, "MSA", 1)) << id;
        EXPECT_EQ(id, segmentField(reply, "MSA", 2));
    }
    // No payload is left without its descriptor, and no temporary file stays.
    EXPECT_EQ(std::vector<std::string>{"Local.1"}, KOVAmsTestDouble::filesIn(KovaMs->outgoingDirectory()));

    ASSERT_EQ(0, std::remove(descriptors.c_str()));
    ASSERT_EQ(0, std::rename((descriptors + ".away").c_str(), descriptors.c_str()));
    peer.send(hl7Message("AFTER"));
    const std::string reply = peer.receive();
    EXPECT_EQ("AA", segmentField(reply, "MSA", 1));
    EXPECT_EQ("AFTER", segmentField(reply, "MSA", 2));
    EXPECT_EQ(2u, KovaMs->descriptors().size());
    EXPECT_TRUE(Log.text().find("Sending a negative acknowledgement.") != std::string::npos);
}

TEST_F(KOVAinboundWriterThreads, ADuplicateInTheSameBurstIsDroppedOnce) {
    Server& server = addServer("S1");
    {
        COLlocker lock(KOVAconfigurationLock());
        server.setDiscardDuplicateMessages(true);
    }
    startAll();
    LLPtestPeer peer(port());
    // The second D1 comes before the first is durable: still a duplicate, and only once.
    std::string burst;
    for (const char* id : {"D1", "D1", "D2", "D1"}) {
        burst += "\x0b" + hl7Message(id) + "\x1c\x0d";
    }
    peer.send(burst, true);
    std::vector<std::string> ids;
    for (int index = 0; index < 3; ++index) {
        ids.push_back(segmentField(peer.receive(), "MSA", 2));
    }
    EXPECT_EQ((std::vector<std::string>{"D1", "D2", "D1"}), ids);
    EXPECT_EQ("", peer.receive(300));
    EXPECT_EQ(3u, KovaMs->descriptors().size());
}

TEST_F(KOVAinboundWriterThreads, MessagesWaitingPastTheBoundPauseTheirConnection) {
    // The writer is held at its first file until the test lets it go.
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    KOVAinboundWriter::setObserver([&](const std::string& step, const std::string&) {
        if (step == "stage") {
            std::unique_lock<std::mutex> lock(gate);
            opened.wait(lock, [&] { return open; });
        }
    });
    addServer("S1");
    startAll();
    constexpr int Messages = 6;
    const size_t size = 15u << 20;
    const uint64_t before = LLPframeBudget::process().held();
    LLPtestPeer peer(port());
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        for (int index = 0; index < Messages; ++index) {
            peer.send(hl7Message("B" + std::to_string(index), "NTE|1||" + std::string(size, 'z') + "\r"));
        }
        sent = true;
    });
    const uint64_t bound = KOVAinboundWriter::MaxWaitingBytes;
    // The complete messages waiting count as held; past the bound the reads pause, so the last
    // message stays with the peer instead of joining them.
    // 90 MiB through a sanitizer build on a loaded machine can take minutes.
    EXPECT_TRUE(eventually([&] { return LLPframeBudget::process().held() - before > bound; }, 300000));
    EXPECT_FALSE(eventually([&] { return sent.load(); }, 3000));
    EXPECT_LT(LLPframeBudget::process().held() - before, bound + size + (1u << 20));
    {
        std::lock_guard<std::mutex> lock(gate);
        open = true;
    }
    opened.notify_all();
    for (int index = 0; index < Messages; ++index) {
        const std::string reply = peer.receive(60000);
        EXPECT_EQ("AA", segmentField(reply, "MSA", 1));
        EXPECT_EQ("B" + std::to_string(index), segmentField(reply, "MSA", 2));
    }
    sender.join();
    EXPECT_TRUE(eventually([&] { return LLPframeBudget::process().held() <= before; }));
    KOVAinboundWriter::setObserver(nullptr);
}

} // namespace
