// Tests of the platform layer's events.
#include "PLTevent.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

// Drives events through create, set, reset, wait and close, first on one thread with waits that
// return at once or soon, then with blocked threads. An auto-reset event lets one wait through per
// signal and clears itself, while a manual-reset event lets every wait through until it is reset.
// The threaded tests count released waiters in an atomic and join the threads before closing,
// except where closing early is the point.
TEST(PLTevent, AutoResetEventIsClearedByTheWaitThatSawIt) {
    PLTevent* event = PLTcreateEvent(false, false);
    ASSERT_NE(nullptr, event);
    EXPECT_EQ(PLT_WAIT_TIMEOUT, PLTwaitForEvent(event, 0));
    ASSERT_TRUE(PLTsetEvent(event));
    ASSERT_TRUE(PLTsetEvent(event)); // a signal is not counted twice
    EXPECT_EQ(PLT_WAIT_OBJECT_0, PLTwaitForEvent(event, 0));
    EXPECT_EQ(PLT_WAIT_TIMEOUT, PLTwaitForEvent(event, 0));
    PLTcloseEvent(event);
}

TEST(PLTevent, ManualResetEventStaysSignalledUntilReset) {
    // The first argument chooses manual reset, the second the starting state, so this event is
    // signalled without a call to PLTsetEvent.
    PLTevent* event = PLTcreateEvent(true, true);
    ASSERT_NE(nullptr, event);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(PLT_WAIT_OBJECT_0, PLTwaitForEvent(event, 0));
    }
    ASSERT_TRUE(PLTresetEvent(event));
    EXPECT_EQ(PLT_WAIT_TIMEOUT, PLTwaitForEvent(event, 10));
    PLTcloseEvent(event);
}

TEST(PLTevent, NullEventFails) {
    EXPECT_FALSE(PLTsetEvent(nullptr));
    EXPECT_FALSE(PLTresetEvent(nullptr));
    EXPECT_EQ(PLT_WAIT_FAILED, PLTwaitForEvent(nullptr, 0));
    PLTcloseEvent(nullptr);
}

TEST(PLTeventThreads, AutoResetEventReleasesOneWaiterPerSignal) {
    PLTevent* event = PLTcreateEvent(false, false);
    PLTevent* woken = PLTcreateEvent(false, false);
    std::atomic<int> released{0};
    auto waiter = [&] {
        EXPECT_EQ(PLT_WAIT_OBJECT_0, PLTwaitForEvent(event, PLT_INFINITE));
        ++released;
        PLTsetEvent(woken);
    };
    std::thread first(waiter);
    std::thread second(waiter);

    PLTsetEvent(event);
    // The waiter raises the count before it sets woken, so the count can be read once this wait
    // returns.
    EXPECT_EQ(PLT_WAIT_OBJECT_0, PLTwaitForEvent(woken, PLT_INFINITE));
    // The other waiter stays blocked: the signal was used up.
    EXPECT_EQ(PLT_WAIT_TIMEOUT, PLTwaitForEvent(woken, 50));
    EXPECT_EQ(1, released.load());

    // The second waiter needs a signal of its own; without it the joins would never return.
    PLTsetEvent(event);
    first.join();
    second.join();
    EXPECT_EQ(2, released.load());
    PLTcloseEvent(event);
    PLTcloseEvent(woken);
}

TEST(PLTeventThreads, ManualResetEventReleasesEveryWaiter) {
    PLTevent* event = PLTcreateEvent(true, false);
    std::atomic<int> released{0};
    std::thread waiters[3];
    for (auto& waiter : waiters) {
        waiter = std::thread([&] {
            if (PLTwaitForEvent(event, PLT_INFINITE) == PLT_WAIT_OBJECT_0) {
                ++released;
            }
        });
    }
    // Some threads may not be waiting yet. The event stays signalled, so late ones pass as well.
    PLTsetEvent(event);
    for (auto& waiter : waiters) {
        waiter.join();
    }
    EXPECT_EQ(3, released.load());
    PLTcloseEvent(event);
}

TEST(PLTeventThreads, WaiterMayCloseTheEventAsSoonAsItIsReleased) {
    for (int round = 0; round < 100; ++round) {
        // Even rounds use a manual-reset event, odd rounds an auto-reset one.
        PLTevent* event = PLTcreateEvent(round % 2 == 0, false);
        std::thread signaller([event] { PLTsetEvent(event); });
        EXPECT_EQ(PLT_WAIT_OBJECT_0, PLTwaitForEvent(event, PLT_INFINITE));
        // The close comes before the join on purpose: the signalling thread may still be inside
        // PLTsetEvent when the event is closed.
        PLTcloseEvent(event);
        signaller.join();
    }
}
