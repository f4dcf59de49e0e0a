// Tests of the host-name cache of the web server's logs: answers at once, looks up on its own
// thread, shows names safely, stays bounded and forgets.
#include "TEMhostNameCache.h"

#include "COLerror.h"
#include "TEMtestResolver.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

// Each test puts a scripted resolver in the place of real look-ups, asks the cache for addresses
// and lets it become idle before reading the outcome. The first question for an address gets
// "unresolved" and only starts a look-up; the name shows on a later question. A resolver built
// with a second argument of true holds its look-ups until release(), so a test can act while one
// is under way.
std::string str(const COLstring& text) { return std::string(text.c_str(), text.size()); }

// The name the cache shows for 10.0.0.1 once its look-up is over.
std::string shownAfterLookUp(const std::string& name) {
    TEMhostNameCache cache;
    TEMtestResolver resolver(name);
    cache.setResolver(resolver.function());
    EXPECT_EQ("unresolved", str(cache.hostName(0x0100000A)));
    // The resolver is declared after the cache and so is destroyed first; the wait sees that no
    // look-up still uses it when the function returns.
    EXPECT_TRUE(cache.waitUntilIdle(10000));
    return str(cache.hostName(0x0100000A));
}

TEST(TEMhostNameCacheThreads, NamesAreShownSafely) {
    const std::string longest(300, 'h');
    // A backslash is escaped too, so text in a name cannot pass for an escape. In the last row 253
    // letters plus the four characters of \x0A would make 257, over the limit of 255, so the
    // escape is dropped whole.
    const struct {
        std::string found;
        std::string shown;
    } cases[] = {
        {"desk.example", "desk.example"},
        {"", "unresolved"}, // the look-up failed
        {std::string("a\r\nb\x7F\\c", 7), "a\\x0D\\x0Ab\\x7F\\x5Cc"},
        {longest, longest.substr(0, 255)},
        {std::string(253, 'h') + "\n", std::string(253, 'h')}, // an escape is never cut in half
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.found);
        EXPECT_EQ(row.shown, shownAfterLookUp(row.found));
    }
}

TEST(TEMhostNameCacheThreads, AMissNeverWaitsAndIsLookedUpOnce) {
    TEMhostNameCache cache;
    TEMtestResolver resolver("desk.example", true);
    cache.setResolver(resolver.function());
    // The look-up is held, so these calls return only because none waits for it. The one resolver
    // call counted at the end shows that the repeats joined the pending look-up and that
    // 0xFFFFFFFF started none.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ("unresolved", str(cache.hostName(0x0100000A)));
    }
    EXPECT_EQ("unresolved", str(cache.hostName(0xFFFFFFFF))); // an unknown peer
    resolver.release();
    ASSERT_TRUE(cache.waitUntilIdle(10000));
    EXPECT_EQ("desk.example", str(cache.hostName(0x0100000A)));
    EXPECT_EQ(1, resolver.calls());
}

TEST(TEMhostNameCacheThreads, QueuedLookUpsAreBounded) {
    TEMhostNameCache cache;
    TEMtestResolver resolver("desk.example", true);
    cache.setResolver(resolver.function());
    for (uint32_t address = 1; address <= 3 * TEMhostNameCache::MaxPending; ++address) {
        cache.hostName(address);
    }
    resolver.release();
    ASSERT_TRUE(cache.waitUntilIdle(10000));
    // The look-up under way counts against the bound as well; otherwise one address more could
    // have been accepted.
    EXPECT_EQ(int(TEMhostNameCache::MaxPending), resolver.calls());
    EXPECT_EQ(TEMhostNameCache::MaxPending, cache.size());
}

TEST(TEMhostNameCacheThreads, EntriesAreBoundedAndExpire) {
    TEMhostNameCache cache;
    TEMtestResolver resolver("desk.example");
    cache.setResolver(resolver.function());
    cache.setMaxEntries(2);
    for (uint32_t address = 1; address <= 3; ++address) {
        cache.hostName(address);
        // Waiting for each address in turn fixes the order of the entries, so 3 is certain to be
        // the newest.
        ASSERT_TRUE(cache.waitUntilIdle(10000));
    }
    EXPECT_EQ(2u, cache.size());
    EXPECT_EQ("desk.example", str(cache.hostName(3))); // the newest stays

    cache.setLifetime(1);
    cache.hostName(4);
    ASSERT_TRUE(cache.waitUntilIdle(10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int before = resolver.calls();
    EXPECT_EQ("unresolved", str(cache.hostName(4))) << "an expired name is looked up again";
    ASSERT_TRUE(cache.waitUntilIdle(10000));
    EXPECT_EQ(before + 1, resolver.calls());
}

TEST(TEMhostNameCacheThreads, DestructionWaitsForTheLookUpUnderWay) {
    // Declared before the cache to outlive it, as a look-up is still using it when the cache's
    // destructor starts.
    TEMtestResolver resolver("desk.example", true);
    std::atomic<bool> released{false};
    std::thread releaser;
    {
        TEMhostNameCache cache;
        cache.setResolver(resolver.function());
        cache.hostName(1);
        cache.hostName(2); // queued, dropped
        // Without this wait the cache could be destroyed before the first look-up began, and the
        // count of 1 below would not hold.
        while (resolver.calls() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        releaser = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // Set before the release, so a destructor that waits for the look-up cannot return
            // while the flag is still false.
            released = true;
            resolver.release();
        });
    }
    EXPECT_TRUE(released);
    EXPECT_EQ(1, resolver.calls());
    releaser.join();
}

} // namespace
