// Tests of singleton creation and of the three lifetime policies at process exit.
#include "COLsingleton.h"
#include "COLerror.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// One type per test, so each policy starts from "not built".
template <int Tag>
struct Counted {
    // Atomic because the racing test may construct from several threads. Each tag has its own pair
    // of counters, so the tests do not disturb each other's counts.
    static std::atomic<int> Built;
    static std::atomic<int> Destroyed;
    Counted() { ++Built; }
    virtual ~Counted() { ++Destroyed; }
    int Value = 42;
};
// Constant initialization and a trivial destructor keep the counters usable inside exit handlers,
// however late those run.
template <int Tag>
std::atomic<int> Counted<Tag>::Built{0};
template <int Tag>
std::atomic<int> Counted<Tag>::Destroyed{0};

using DefaultThing = Counted<1>;
using PhoenixThing = Counted<2>;
using InfiniteThing = Counted<3>;
using RacedThing = Counted<4>;
using DefaultSingleton = COLsingleton<DefaultThing>;
using PhoenixSingleton = COLsingleton<PhoenixThing, COLsingletonLifetimePhoenix>;
using InfiniteSingleton = COLsingleton<InfiniteThing, COLsingletonLifetimeInfinite>;

// The checks below run from an exit handler registered before the singleton was first built, so
// they run after its destroy function. They end the process with 3 when all is as expected.
void defaultAfterExit() {
    // The access itself has to throw. If it returns, or the error or the count differs, control
    // falls through to exit code 4.
    try {
        DefaultSingleton::instance();
    } catch (const COLerror& error) {
        if (std::strcmp(error.Description(), "Singleton Accessed after destruction") == 0 &&
            error.Code() == 0 && DefaultThing::Destroyed == 1) {
            // _Exit ends the process at once without running further handlers; calling std::exit
            // again from an exit handler would be undefined.
            std::_Exit(3);
        }
    }
    std::_Exit(4);
}

void phoenixAfterExit() {
    // The order of the conditions matters: the destruction is confirmed first, then the access
    // builds the object again, and only after that can the count of builds be 2.
    if (PhoenixThing::Destroyed == 1 && PhoenixSingleton::instance().Value == 42 &&
        PhoenixThing::Built == 2) {
        std::_Exit(3);
    }
    std::_Exit(4);
}

// Remembers the address from before the exit, so that the handler can tell the same object from
// one built again.
InfiniteThing* FirstInfinite = nullptr;

void infiniteAfterExit() {
    if (InfiniteThing::Destroyed == 0 && &InfiniteSingleton::instance() == FirstInfinite) {
        std::_Exit(3);
    }
    std::_Exit(4);
}

} // namespace

TEST(COLsingleton, AccessReturnsTheOneInstance) {
    Counted<5>& first = COLsingleton<Counted<5>>::instance();
    EXPECT_EQ(&first, &COLsingleton<Counted<5>>::instance());
    EXPECT_EQ(1, Counted<5>::Built);
}

TEST(COLsingleton, DefaultPolicyFailsWhenAccessedAfterExit) {
    // This style runs the test program anew for the child process, so the singleton is not yet
    // built there and the handler is registered ahead of its first access.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit handlers run in reverse order of registration. The exit code of 3 can only come from
    // the check, since std::exit is given 0; a handler that never ran would therefore fail the
    // test as well.
    EXPECT_EXIT(
        {
            std::atexit(defaultAfterExit);
            DefaultSingleton::instance();
            std::exit(0);
        },
        testing::ExitedWithCode(3), "");
}

TEST(COLsingleton, PhoenixPolicyIsBuiltAgainAfterExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(phoenixAfterExit);
            PhoenixSingleton::instance();
            std::exit(0);
        },
        testing::ExitedWithCode(3), "");
}

TEST(COLsingleton, InfinitePolicyIsNeverDestroyed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The handler needs the address, so it must be stored before std::exit is called.
    EXPECT_EXIT(
        {
            std::atexit(infiniteAfterExit);
            FirstInfinite = &InfiniteSingleton::instance();
            std::exit(0);
        },
        testing::ExitedWithCode(3), "");
}

TEST(COLsingletonThreads, RacingFirstAccessesBuildOneInstance) {
    std::vector<std::thread> threads;
    // One slot for each thread and no resizing afterwards, so the threads can write without a
    // lock.
    std::vector<RacedThing*> seen(8, nullptr);
    std::vector<int> values(seen.size(), 0);
    // Holds the threads back until all have been created, so that their first accesses fall close
    // together and the race is likely to happen.
    std::atomic<bool> go{false};
    for (size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&, t] {
            while (!go) {
                std::this_thread::yield();
            }
            seen[t] = &COLsingleton<RacedThing>::instance();
            values[t] = seen[t]->Value; // the object is fully built for every thread that gets it
        });
    }
    go = true;
    for (std::thread& thread : threads) {
        // The results are plain pointers and ints, so they may only be read once every thread has
        // been joined.
        thread.join();
    }
    EXPECT_EQ(1, RacedThing::Built);
    for (size_t t = 0; t < seen.size(); ++t) {
        EXPECT_EQ(seen[0], seen[t]);
        EXPECT_EQ(42, values[t]);
    }
}
