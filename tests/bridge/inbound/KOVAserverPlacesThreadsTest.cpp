// Tests of the waiting places of an LLP server that waits for KOVA MS: counted per connection and
// per server, given back when a paused connection's peer goes, and long pauses logged.
#include "KOVAserverTestSupport.h"

#include "KOVAserverListenerPrivate.h"

#include <algorithm>
#include <string>
#include <thread>

namespace {

class KOVAserverPlacesThreads : public KOVAserverFixture {
protected:
    KOVAserverListener& listener() { return Manager->listener(0); }
    /// Has KOVA MS acknowledge the first message sent whose control id begins with prefix.
    void acknowledgeOne(const std::string& prefix) {
        if (acknowledge(prefix, true) == 0) {
            ADD_FAILURE() << "no message " << prefix << " with KOVA MS";
        }
    }
    /// How many level-1 entries hold exactly the text.
    static int errorsOf(const std::string& text) {
        const std::vector<std::string> errors = KOVAserverTestLog::errors();
        return static_cast<int>(std::count(errors.begin(), errors.end(), text));
    }
};

TEST_F(KOVAserverPlacesThreads, AConnectionThatKovaMsNeverAnswersHoldsUpOnlyItselfUntilItsPeerGoes) {
    const uint32_t places = KOVAserverListenerPrivate::MaxWaitingMessages;
    startWaiting();
    // Twice: the places given back by the first peer are taken again. (A peer that only ends its
    // stream still waits for its answers; one that is gone shows as a reset or a time-out.)
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const size_t before = KovaMs->descriptors().size();
        LLPtestPeer stuck(port());
        // More than its places, sent without waiting: the rest waits unread in the socket.
        for (uint32_t index = 0; index < places + 20; ++index) {
            stuck.send(hl7Message("STUCK" + std::to_string(index)));
        }
        ASSERT_TRUE(eventually([&] { return listener().messageThreadCount() == places; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(places, listener().messageThreadCount());
        EXPECT_EQ(before + places, KovaMs->descriptors().size());

        // Another peer's message still finds a place and its answer.
        LLPtestPeer other(port());
        const std::string otherId = "OTHER" + std::to_string(round);
        other.send(hl7Message(otherId));
        ASSERT_TRUE(KovaMs->waitForDescriptors(before + places + 1));
        acknowledgeOne(otherId);
        EXPECT_EQ("AA", segmentField(other.receive(), "MSA", 1));

        // The stuck peer goes: its threads end unanswered and give their places back.
        stuck.reset();
        EXPECT_TRUE(eventually([&] { return listener().messageThreadCount() == 0; }));
        // Nothing more of it reached KOVA MS (the other message's descriptor is processed).
        EXPECT_EQ(before + places, KovaMs->descriptors().size());
    }
    // Every place is free again: a new peer fills its own.
    LLPtestPeer next(port());
    for (uint32_t index = 0; index < places; ++index) {
        next.send(hl7Message("NEXT" + std::to_string(index)));
    }
    EXPECT_TRUE(eventually([&] { return listener().messageThreadCount() == places; }));
}

TEST_F(KOVAserverPlacesThreads, TheServersPlacesAreSharedByItsConnections) {
    startWaiting();
    listener().setMaxServerWaitingMessages(3);
    LLPtestPeer first(port());
    LLPtestPeer second(port());
    for (int index = 0; index < 2; ++index) {
        first.send(hl7Message("FIRST" + std::to_string(index)));
    }
    ASSERT_TRUE(eventually([&] { return listener().messageThreadCount() == 2; }));
    for (int index = 0; index < 2; ++index) {
        second.send(hl7Message("SECOND" + std::to_string(index)));
    }
    ASSERT_TRUE(eventually([&] { return listener().messageThreadCount() == 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(3u, listener().messageThreadCount());
    // A place of the first connection given back lets the second one go on.
    EXPECT_FALSE(holds("SECOND1"));
    acknowledgeOne("FIRST0");
    EXPECT_EQ("AA", segmentField(first.receive(), "MSA", 1));
    EXPECT_TRUE(eventually([&] { return holds("SECOND1"); }));
    EXPECT_TRUE(eventually([&] { return listener().messageThreadCount() == 3; }));
}

TEST_F(KOVAserverPlacesThreads, APauseForPlacesIsLoggedOnceItLastsTheLongPauseTime) {
    struct Case {
        const char* Name;
        uint32_t ServerPlaces;
        uint32_t Held; ///< the places the peer fills before its connection pauses
        std::string Entry;
    };
    const uint32_t own = KOVAserverListenerPrivate::MaxWaitingMessages;
    const Case cases[] = {
        {"the connection's places", KOVAserverListenerPrivate::MaxServerWaitingMessages, own,
         "Server \"S1\": 64 messages of the connection from 127.0.0.1 have waited for KOVA MS for more "
         "than a minute."},
        {"the server's places", 4, 4,
         "Server \"S1\": 4 messages have waited for KOVA MS for more than a minute."},
    };
    EXPECT_EQ(64u, own);
    EXPECT_EQ(1024u, KOVAserverListenerPrivate::MaxServerWaitingMessages);
    EXPECT_EQ(60000u, KOVAserverListenerPrivate::LongPauseTime);
    startWaiting();
    listener().setLongPauseTime(300);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Name);
        listener().setMaxServerWaitingMessages(test.ServerPlaces);
        LLPtestPeer peer(port());
        // Two more than its places: one place given back ends the pause, and the next begins.
        for (uint32_t index = 0; index < test.Held + 2; ++index) {
            peer.send(hl7Message("P" + std::to_string(index)));
        }
        ASSERT_TRUE(eventually([&] { return listener().messageThreadCount() == test.Held; }));
        EXPECT_TRUE(eventually([&] { return errorsOf(test.Entry) == 1; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        EXPECT_EQ(1, errorsOf(test.Entry));

        acknowledgeOne("P0|");
        EXPECT_EQ("AA", segmentField(peer.receive(), "MSA", 1));
        EXPECT_TRUE(eventually([&] { return errorsOf(test.Entry) == 2; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        EXPECT_EQ(2, errorsOf(test.Entry));
        peer.reset();
        ASSERT_TRUE(eventually([&] { return listener().messageThreadCount() == 0; }));
        KOVAserverTestLog::errors(true);
    }
}

} // namespace
