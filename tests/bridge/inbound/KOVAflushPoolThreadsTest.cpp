// The flush pool that every writer of the process shares: each caller gets its own tasks run, each
// once, and returns when they are done, not when another caller's are; the threads start as
// needed, never beyond the pool's size; and servers add no flush threads of their own.
#include "KOVAflushPool.h"
#include "KOVAserverTestSupport.h"

#include <atomic>

namespace {

/// A gate that tasks wait at until it opens.
class Gate {
public:
    void wait() {
        std::unique_lock<std::mutex> lock(Mutex);
        Opened.wait(lock, [this] { return IsOpen; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(Mutex);
        IsOpen = true;
        Opened.notify_all();
    }

private:
    std::mutex Mutex;
    std::condition_variable Opened;
    bool IsOpen = false;
};

} // namespace

TEST(KOVAflushPoolThreads, ACallerReturnsWithItsOwnTasksWhileAnothersWait) {
    KOVAflushPool pool(2);
    // The first round holds the caller and both threads at the gate.
    Gate gate;
    std::atomic<int> firstStarted{0};
    std::vector<std::atomic<int>> firstRuns(3);
    std::atomic<bool> firstReturned{false};
    std::thread first([&] {
        pool.runAll(firstRuns.size(), [&](size_t index) {
            ++firstStarted;
            gate.wait();
            ++firstRuns[index];
        });
        firstReturned = true;
    });
    const bool allStarted = eventually([&] { return firstStarted == 3; });
    // The second caller finds no thread free and does its own tasks.
    std::vector<std::atomic<int>> secondRuns(5);
    std::atomic<bool> secondReturned{false};
    std::thread second([&] {
        pool.runAll(secondRuns.size(), [&](size_t index) { ++secondRuns[index]; });
        secondReturned = true;
    });
    const bool secondDone = eventually([&] { return secondReturned.load(); });
    const bool firstStillWaiting = !firstReturned;
    gate.open();
    second.join();
    first.join();

    EXPECT_TRUE(allStarted);
    EXPECT_TRUE(secondDone) << "the second caller waited behind the first's round";
    EXPECT_TRUE(firstStillWaiting) << "the first caller returned before its tasks finished";
    for (const std::atomic<int>& runs : firstRuns) {
        EXPECT_EQ(1, runs);
    }
    for (const std::atomic<int>& runs : secondRuns) {
        EXPECT_EQ(1, runs);
    }
    EXPECT_EQ(2u, pool.threadCount());
}

TEST(KOVAflushPoolThreads, CallersAtOnceEachGetEveryOwnTaskOnceBeforeReturning) {
    constexpr int Callers = 6;
    constexpr int Rounds = 150;
    KOVAflushPool pool(3);
    std::atomic<int> faults{0};
    std::vector<std::thread> callers;
    for (int caller = 0; caller < Callers; ++caller) {
        callers.emplace_back([&, caller] {
            for (int round = 0; round < Rounds; ++round) {
                // 1 to 12 tasks, differing between callers and rounds.
                const size_t count = static_cast<size_t>((caller * 7 + round * 5) % 12 + 1);
                std::vector<std::atomic<int>> runs(count);
                pool.runAll(count, [&runs](size_t index) {
                    std::this_thread::yield();
                    ++runs[index];
                });
                for (const std::atomic<int>& run : runs) {
                    faults += run == 1 ? 0 : 1;
                }
            }
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(0, faults);
    EXPECT_LE(pool.threadCount(), 3u);
}

TEST(KOVAflushPoolThreads, StartsThreadsAsRoundsNeedThemUpToItsSize) {
    KOVAflushPool pool(4);
    // {tasks of the round, threads started after it}
    const std::vector<std::pair<size_t, size_t>> cases = {{0, 0}, {1, 0}, {3, 2}, {2, 2}, {20, 4}, {5, 4}};
    for (const auto& entry : cases) {
        std::atomic<size_t> runs{0};
        pool.runAll(entry.first, [&runs](size_t) { ++runs; });
        EXPECT_EQ(entry.first, runs) << entry.first << " tasks";
        EXPECT_EQ(entry.second, pool.threadCount()) << entry.first << " tasks";
    }
    const size_t shared = KOVAflushPool::shared().threadCount();
    EXPECT_LE(shared, static_cast<size_t>(KOVAflushPool::MaxSharedThreads));
}

using KOVAflushPoolServerThreads = KOVAserverFixture;

TEST_F(KOVAflushPoolServerThreads, ServersAddTheirWritersAndNoFlushThreads) {
    constexpr uint32_t Servers = 12;
    KOVAflushPool& pool = KOVAflushPool::shared();
    const size_t poolBefore = pool.threadCount();
    const int before = processThreadCount();
    ASSERT_GT(before, 0);
    for (uint32_t index = 0; index < Servers; ++index) {
        addServer("S" + std::to_string(index));
    }
    startAll();
    // Every server stores messages at once, so the writers share the pool.
    std::vector<std::thread> peers;
    std::vector<std::string> replies(Servers);
    for (uint32_t index = 0; index < Servers; ++index) {
        peers.emplace_back([&, index] {
            LLPtestPeer peer(port(index));
            std::string burst;
            for (int message = 0; message < 4; ++message) {
                burst += "\x0b" + hl7Message("P" + std::to_string(index) + "-" + std::to_string(message)) +
                         "\x1c\x0d";
            }
            peer.send(burst, true);
            for (int message = 0; message < 4; ++message) {
                replies[index] += segmentField(peer.receive(), "MSA", 1);
            }
        });
    }
    for (std::thread& peer : peers) {
        peer.join();
    }
    // The peers' threads have ended, once the system has let them go; the network thread is the
    // one thread not a server's.
    const size_t poolAfter = pool.threadCount();
    const int most = before + static_cast<int>(Servers + 1 + (poolAfter - poolBefore));
    int during = 0;
    const bool withinMost = eventually([&] { return (during = processThreadCount()) <= most; });
    Manager->stopAll();

    for (const std::string& reply : replies) {
        EXPECT_EQ("AAAAAAAA", reply);
    }
    EXPECT_LE(poolAfter, static_cast<size_t>(KOVAflushPool::MaxSharedThreads));
    EXPECT_TRUE(withinMost) << during << " threads, at most " << most;
}
