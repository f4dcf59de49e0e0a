// Tests of what an LLP server keeps of its last message for the duplicate test: a digest, and
// only while it discards duplicates.
#include "KOVAserverTestSupport.h"

#include "KOVAserverListenerPrivate.h"

namespace {

using KOVAserverLastMessageThreads = KOVAserverFixture;

/// A message of about that many MiB whose MSH-10 is the control id. What is kept never depends on
/// the size: a few MiB show a copy as well as the largest frame would, in less time.
std::string largeMessage(const std::string& controlId, size_t mebibytes = 2) {
    return hl7Message(controlId, "NTE|1||" + std::string(mebibytes << 20, 'x') + "\r");
}

TEST_F(KOVAserverLastMessageThreads, NoCopyOfALargeMessageOutlivesItsReply) {
    // Both roads record the last message: the writer's and a Message Thread's on KOVA MS's success.
    const struct {
        const char* Name;
        bool Discard, Wait;
    } rows[] = {
        {"D0", false, false},
        {"D1", false, true},
        {"D2", true, false},
        {"D3", true, true},
    };
    for (const auto& row : rows) {
        Server& server = addServer(row.Name);
        COLlocker lock(KOVAconfigurationLock());
        server.setDiscardDuplicateMessages(row.Discard);
        server.setWaitForAckFromKOVAMS(row.Wait);
        server.setPollTime(5);
    }
    startAll();
    for (uint32_t index = 0; index < std::size(rows); ++index) {
        SCOPED_TRACE(rows[index].Name);
        LLPtestPeer peer(port(index));
        const size_t held = KovaMs->descriptors().size();
        peer.send(largeMessage(rows[index].Name));
        if (rows[index].Wait) {
            ASSERT_TRUE(KovaMs->waitForDescriptors(held + 1, std::chrono::seconds(60)));
            EXPECT_EQ(1, acknowledge(rows[index].Name));
        }
        const std::string reply = peer.receive(60000);
        EXPECT_EQ("AA", segmentField(reply, "MSA", 1)) << reply;
        const size_t kept = Manager->listener(index).inner().lastMessageBytesKept();
        if (rows[index].Discard) {
            EXPECT_GT(kept, 0u);
            EXPECT_LE(kept, 64u);
        } else {
            EXPECT_EQ(0u, kept);
        }
    }
}

TEST_F(KOVAserverLastMessageThreads, DuplicatesToldByDigestAndOnlyWhileDiscarded) {
    Server& server = addServer("S1");
    auto discard = [&server](bool on) {
        COLlocker lock(KOVAconfigurationLock());
        server.setDiscardDuplicateMessages(on);
    };
    discard(true);
    startAll();
    LLPtestPeer peer(port());
    const struct {
        std::string Message;
        bool Discard;
        const char* Reply; // MSA-2; none for a duplicate
    } steps[] = {
        {largeMessage("BIG1", 1), true, "BIG1"},
        {largeMessage("BIG1", 1), true, nullptr},
        // The same length, another message.
        {largeMessage("BIG2", 1), true, "BIG2"},
        // Sent while duplicates were kept, so no duplicate once they are discarded again.
        {hl7Message("SMALL"), false, "SMALL"},
        {hl7Message("SMALL"), true, "SMALL"},
        {hl7Message("SMALL"), true, nullptr},
        {hl7Message("LAST"), true, "LAST"},
    };
    int discarded = 0;
    for (size_t index = 0; index < std::size(steps); ++index) {
        SCOPED_TRACE(index);
        discard(steps[index].Discard);
        peer.send(steps[index].Message);
        if (steps[index].Reply == nullptr) {
            // No reply: the next one names the next message.
            ++discarded;
            continue;
        }
        const std::string reply = peer.receive(60000);
        EXPECT_EQ("AA", segmentField(reply, "MSA", 1)) << reply;
        EXPECT_EQ(steps[index].Reply, segmentField(reply, "MSA", 2));
    }
    EXPECT_EQ(discarded,
              Log.countEntries("Server \"S1\": The message is a duplicate, it will be discarded."));
    EXPECT_EQ(std::size(steps) - discarded, KovaMs->descriptors().size());
}

} // namespace
