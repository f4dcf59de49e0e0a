// The service log written by many threads while the date rolls over.
#include "COLostream.h"
#include "KOVAlog.h"
#include "KOVAlogFileSink.h"
#include "KOVAtestLog.h"
#include "TestDirectoryListing.h"

#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using KOVAlogThreads = KOVAlogFixture;

// Eight threads each write 1000 numbered two-line entries to one log while the test moves the
// clock past midnight. The two dated files are then joined and parsed as one text. This shows that
// no entry was torn, lost or repeated, and that each thread's entries kept their order across the
// change of file.
TEST_F(KOVAlogThreads, WholeEntriesInOrderAcrossTheRollOver) {
    constexpr int Threads = 8;
    constexpr int Entries = 1000;
    KOVAclock::set(COLdateTime(2008, 1, 22, 23, 59, 59));
    {
        KOVAlogFileSink sink;
        COLostream stream(sink);
        KOVAlog::instance().attach(stream);
        std::atomic<int> written{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t) {
            // t is copied because the loop goes on changing it; written is shared, and outlives
            // the threads because they are joined in this block.
            threads.emplace_back([t, &written] {
                for (int i = 0; i < Entries; ++i) {
                    const std::string text = "thread " + std::to_string(t) + " entry " + std::to_string(i) +
                                             "\nsecond line " + std::to_string(i);
                    KOVAlog::instance().write(2, text.c_str());
                    ++written;
                }
            });
        }
        // Midnight comes while they write.
        while (written.load() < Threads * Entries / 2) {
            // At least 4000 of the 8000 entries are written under the old date before the clock
            // moves.
            std::this_thread::yield();
        }
        KOVAclock::set(COLdateTime(2008, 1, 23, 0, 0, 0));
        for (std::thread& thread : threads) {
            thread.join();
        }
        // Detached after the last writer has ended and before stream and sink, locals of this
        // block, are destroyed.
        KOVAlog::instance().detach();
    }

    EXPECT_EQ(2u, testDirectoryNames(Directory / "ServiceLogs").size()); // one new file, made once
    const std::string before = Directory.read("ServiceLogs/Log_2008_01_22.txt");
    const std::string after = Directory.read("ServiceLogs/Log_2008_01_23.txt");
    EXPECT_FALSE(before.empty());
    EXPECT_FALSE(after.empty());
    // Old day first, so each thread's numbering runs on from one file into the other.
    const std::string all = before + after;

    // Every entry is "[...]" CR LF "thread T entry I" CR LF "second line I" CR LF.
    std::map<int, int> next;
    size_t position = 0;
    int count = 0;
    while (position < all.size()) {
        ASSERT_EQ('[', all[position]) << "at " << position;
        const size_t headerEnd = all.find("]\r\n", position);
        ASSERT_NE(std::string::npos, headerEnd);
        const size_t firstEnd = all.find("\r\n", headerEnd + 3);
        const size_t secondEnd = all.find("\r\n", firstEnd + 2);
        ASSERT_NE(std::string::npos, secondEnd);
        int thread = -1;
        int entry = -1;
        ASSERT_EQ(2, std::sscanf(all.c_str() + headerEnd + 3, "thread %d entry %d", &thread, &entry));
        EXPECT_EQ("second line " + std::to_string(entry), all.substr(firstEnd + 2, secondEnd - firstEnd - 2));
        EXPECT_EQ(next[thread], entry) << "thread " << thread;
        // Taken from the entry read, so one gap fails once: after 4, a 6 is reported and 7 is
        // expected next.
        next[thread] = entry + 1;
        position = secondEnd + 2;
        ++count;
    }
    // Catches entries missing at a thread's end, which leave no gap in the numbering.
    EXPECT_EQ(Threads * Entries, count);
}

} // namespace
