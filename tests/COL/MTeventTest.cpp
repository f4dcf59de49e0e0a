// Tests of MTevent and MTstickyEvent.
#include "MTevent.h"
#include "MTstickyEvent.h"
#include "MTthread.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

// Contrasts the two events: a signal to MTevent lets a single wait through, while MTstickyEvent
// stays signalled for all waits until reset(). A timed wait returns true when it gets the signal
// and false when the time runs out. The later tests repeat this with waiters on other threads.
TEST(MTevent, AutoResetEventIsUsedUpByOneWait) {
    MTevent event;
    EXPECT_FALSE(event.wait(0));
    event.signal();
    EXPECT_TRUE(event.wait(0));
    EXPECT_FALSE(event.wait(0));
    event.stop(); // stop is a signal
    EXPECT_TRUE(event.wait(MTthread::Infinite));
    EXPECT_FALSE(event.wait(10));
}

TEST(MTevent, StickyEventStaysSignalledUntilReset) {
    MTstickyEvent event;
    EXPECT_FALSE(event.wait(0));
    event.signal();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(event.wait(0));
    }
    event.wait(); // returns at once
    event.reset();
    EXPECT_FALSE(event.wait(0));
}

TEST(MTeventThreads, SignalFromAnotherThreadEndsAWait) {
    MTevent event;
    std::thread signaller([&] { event.signal(); });
    EXPECT_TRUE(event.wait(MTthread::Infinite));
    signaller.join();
}

TEST(MTeventThreads, AutoResetEventWakesOneWaiterPerSignal) {
    MTevent event;
    MTevent woken;
    std::atomic<int> released{0};
    auto waiter = [&] {
        event.wait();
        // Counted before woken is signalled, so the test reads a count that already includes this
        // waiter.
        ++released;
        woken.signal();
    };
    std::thread first(waiter);
    std::thread second(waiter);
    event.signal();
    EXPECT_TRUE(woken.wait(MTthread::Infinite));
    EXPECT_FALSE(woken.wait(50)); // the other one still waits
    EXPECT_EQ(1, released.load());
    // Without this second signal the remaining waiter would never return and a join would hang.
    event.signal();
    first.join();
    second.join();
    EXPECT_EQ(2, released.load());
}

TEST(MTeventThreads, StickyEventReleasesEveryWaiter) {
    MTstickyEvent event;
    std::atomic<int> released{0};
    std::thread waiters[3];
    for (auto& waiter : waiters) {
        waiter = std::thread([&] {
            if (event.wait(MTthread::Infinite)) {
                ++released;
            }
        });
    }
    // Some waiters may not have reached their wait yet. The sticky state lets latecomers through
    // as well, so no start-up handshake is needed.
    event.stop();
    for (auto& waiter : waiters) {
        waiter.join();
    }
    EXPECT_EQ(3, released.load());
    EXPECT_TRUE(event.wait(0));
}
