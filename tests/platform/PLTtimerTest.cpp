// Tests of window timers and of the process's descriptor limit.
#include "PLTwindow.h"

#include "PLTerror.h"
#include "PLTresourceLimit.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

const char* const TimerClass = "PLTtimerTestWindow";

struct Fired {
    uint32_t Window;
    uint32_t Id;
};

// The window procedure is a plain function without a context argument, so it records into a
// global. SetUp empties it for each test, and the tests dispatch on their own thread, so it needs
// no lock.
std::vector<Fired> FiredTimers;

uint32_t timerProcedure(uint32_t window, uint32_t message, uint32_t word1, uint32_t word2) {
    if (message == PLT_WM_TIMER) {
        // The first word of a timer message is the id given to PLTsetTimer.
        FiredTimers.push_back(Fired{window, word1});
        return 0;
    }
    return PLTdefWindowProc(window, message, word1, word2);
}

class PLTtimer : public ::testing::Test {
protected:
    void SetUp() override {
        FiredTimers.clear();
        ASSERT_TRUE(PLTregisterWindowClass(TimerClass, timerProcedure));
        Window = PLTcreateWindow(TimerClass);
        ASSERT_NE(0u, Window);
    }
    void TearDown() override {
        // A test may have destroyed the window itself. One that is left has to go before the
        // class, which can't be unregistered while it has windows.
        if (PLTisWindow(Window)) {
            PLTdestroyWindow(Window);
        }
        EXPECT_TRUE(PLTunregisterWindowClass(TimerClass));
    }

    uint32_t Window = 0;
};

TEST_F(PLTtimer, TimersFireOnceInTheOrderOfTheirDeadlines) {
    const auto start = std::chrono::steady_clock::now();
    // Set in the order 1, 2, 3, 4 but due at 60, 0, 10 and 10 ms. Moving timer 3 to 30 and killing
    // timer 4 leaves the order 2, 3, 1.
    ASSERT_TRUE(PLTsetTimer(Window, 1, 60));
    ASSERT_TRUE(PLTsetTimer(Window, 2, 0));
    ASSERT_TRUE(PLTsetTimer(Window, 3, 10));
    ASSERT_TRUE(PLTsetTimer(Window, 4, 10));
    // Set again, a timer keeps only its new deadline; a killed one never fires.
    ASSERT_TRUE(PLTsetTimer(Window, 3, 30));
    ASSERT_TRUE(PLTkillTimer(Window, 4));
    // The loop ends with a timer of its own, after the others.
    const uint32_t quitter = PLTcreateWindow(TimerClass);
    // At 150 ms this is due well after the others, so a stray second firing would be recorded
    // before the loop ends.
    ASSERT_TRUE(PLTsetTimer(quitter, 99, 150));
    PLTmessage message;
    // No quit message is posted here; the loop is left through the break once timer 99 has fired.
    while (PLTgetMessage(&message) > 0) {
        PLTdispatchMessage(message);
        if (!FiredTimers.empty() && FiredTimers.back().Id == 99) {
            break;
        }
    }
    // The clock was read before any timer was set, so a shorter time would mean that timer 99
    // fired early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    // Timers 2, 3, 1 and 99 make four. A repeating timer, the old deadline of timer 3 or the
    // killed timer 4 would add to the count.
    ASSERT_EQ(4u, FiredTimers.size());
    EXPECT_EQ(2u, FiredTimers[0].Id);
    EXPECT_EQ(3u, FiredTimers[1].Id);
    EXPECT_EQ(1u, FiredTimers[2].Id);
    EXPECT_EQ(Window, FiredTimers[2].Window);
    EXPECT_EQ(quitter, FiredTimers[3].Window);
    EXPECT_TRUE(PLTdestroyWindow(quitter));
}

TEST_F(PLTtimer, KillingOrSettingForAWindowThatIsGoneFails) {
    EXPECT_FALSE(PLTkillTimer(Window, 5));
    EXPECT_EQ(PLT_ERROR_FILE_NOT_FOUND, PLTlastError());
    // Due at once, but no message is taken before the window is destroyed, so the timer is pending
    // at that moment.
    ASSERT_TRUE(PLTsetTimer(Window, 5, 0));
    // A window's timers go with it.
    ASSERT_TRUE(PLTdestroyWindow(Window));
    EXPECT_FALSE(PLTsetTimer(Window, 5, 0));
    EXPECT_EQ(PLT_ERROR_INVALID_WINDOW_HANDLE, PLTlastError());
    EXPECT_FALSE(PLTkillTimer(Window, 5));
    const uint32_t other = PLTcreateWindow(TimerClass);
    // Had timer 5 survived its window, it would be due before this one and be recorded first.
    ASSERT_TRUE(PLTsetTimer(other, 6, 20));
    PLTmessage message;
    while (FiredTimers.empty() && PLTgetMessage(&message) > 0) {
        PLTdispatchMessage(message);
    }
    ASSERT_EQ(1u, FiredTimers.size());
    EXPECT_EQ(6u, FiredTimers[0].Id);
    PLTdestroyWindow(other);
}

TEST(PLTresourceLimit, TheSoftDescriptorLimitIsRaisedToTheHardOne) {
    rlimit saved{};
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved));
    rlimit lowered = saved;
    // Lowered so that there is something to raise; this needs a hard limit of at least 512.
    lowered.rlim_cur = 512;
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &lowered));
    const uint64_t limit = PLTraiseDescriptorLimit();
    rlimit now{};
    getrlimit(RLIMIT_NOFILE, &now);
    // Restored before the checks, so that later tests run with the old limit whatever the checks
    // find.
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(uint64_t(now.rlim_cur), limit);
    // With an unlimited hard limit the resulting number isn't fixed, so the other branch asks only
    // for more than 512.
    if (saved.rlim_max != RLIM_INFINITY) {
        EXPECT_EQ(saved.rlim_max, now.rlim_cur);
    } else {
        EXPECT_GT(now.rlim_cur, 512u);
    }
}

} // namespace

namespace {

// PR_FUTEX_HASH, PR_FUTEX_HASH_GET_SLOTS: the slots of the process's private futex table.
int futexSlots() { return prctl(78, 2, 0ul, 0ul, 0ul); }

} // namespace

TEST(PLTresourceLimitThreads, TheSystemFutexTableStaysInUseAsThreadsStart) {
    if (!PLTuseSystemFutexTable()) {
        GTEST_SKIP() << "the system has no private futex tables";
    }
    // The private table is made, and grown, as threads start.
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([] {});
    }
    // Every thread has started and ended before the slots are read.
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Zero slots means that the process uses the global table and has no private one.
    EXPECT_EQ(0, futexSlots());
}
