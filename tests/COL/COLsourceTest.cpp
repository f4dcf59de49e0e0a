// Tests of the stream chain: the writeAll copy loop, filters and the standard and null sinks.
#include "COLsource.h"
#include "COLerror.h"
#include "COLfilter.h"
#include "COLsinkNull.h"
#include "COLsinkStandardOut.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// A sink that logs every call it gets into a shared journal.
struct JournalSink : COLsink {
    std::string& journal;
    // The answer readAll gives: true means that this sink has dealt with the source itself and
    // needs no chunks.
    bool takesAll;
    JournalSink(std::string& j, bool all = false) : journal(j), takesAll(all) {}
    uint32_t write(const void*, uint32_t count) override {
        journal += "write" + std::to_string(count) + " ";
        return count;
    }
    void flush() override { journal += "flush "; }
    void onEndStream() override { journal += "end "; }
    bool readAll(COLsource&) override {
        journal += "readAll ";
        return takesAll;
    }
};

// A source of a fixed number of bytes that logs its calls into the same journal.
struct JournalSource : COLsource {
    std::string& journal;
    uint32_t length;
    uint32_t position = 0;
    JournalSource(std::string& j, uint32_t n) : journal(j), length(n) {}
    // Sends at most count bytes and never more than are left, then moves on. With 10 bytes and
    // chunks of 4 it writes 4, 4 and 2.
    void writeChunk(uint32_t count) override {
        journal += "chunk ";
        const uint32_t n = std::min(count, length - position);
        if (n) {
            // The bytes come from this literal, so n must not exceed its length; the tests ask for
            // 4 at a time.
            next().write("xxxxxxxxxxxxxxxx", n);
        }
        position += n;
        // Tested after the write and outside the check of n, so the last bytes and the end come in
        // the same call, and a source of length 0 ends in its first one.
        if (position == length) {
            setEndOfSource(true);
        }
    }
    // Moves only the position back. The end-of-source mark stays as it is, so clearing it is left
    // to writeAll.
    void resetSourcePosition() override {
        journal += "reset";
        position = 0;
    }
};

struct Forward : COLfilter {
    using COLfilter::COLfilter;
    // Forwards write alone; flush, onEndStream and readAll are the ones COLfilter provides, and
    // the filter test checks those.
    uint32_t write(const void* data, uint32_t count) override { return next().write(data, count); }
};

} // namespace

TEST(COLsource, WriteAllOrderOfCalls) {
    struct Case {
        uint32_t length;
        bool sinkTakesAll;
        const char* journal;
    } cases[] = {
        {10, false, "readAll chunk write4 chunk write4 chunk write2 flush end reset"},
        // An empty source still gets one chunk call, which only ends it.
        {0, false, "readAll chunk flush end reset"},
        // A sink that reads the source itself: no chunks, no flush.
        {10, true, "readAll end reset"},
    };
    for (const Case& c : cases) {
        std::string journal;
        JournalSink sink(journal, c.sinkTakesAll);
        JournalSource source(journal, c.length);
        source.setNext(&sink);
        source.writeAll(4);
        // The journal holds the calls of both sides in one string, so this compares their order
        // across source and sink.
        EXPECT_EQ(c.journal, journal);
    }
}

TEST(COLsource, WriteAllClearsTheEndOfSourceFirst) {
    std::string journal;
    JournalSink sink(journal);
    JournalSource source(journal, 3);
    source.setNext(&sink);
    source.writeAll(4);
    // Emptied so that the comparison sees the second run alone, which must deliver the same 3
    // bytes again.
    journal.clear();
    source.writeAll(4);
    EXPECT_EQ("readAll chunk write3 flush end reset", journal);
}

TEST(COLsource, WithoutNextSink) {
    std::string journal;
    JournalSource source(journal, 3);
    try {
        source.writeAll(4);
        FAIL();
    } catch (const COLerror& e) {
        EXPECT_STREQ("This COLsource object has no next() value (ie. there is no COLsink to write to).",
                     e.Description());
        EXPECT_EQ(0x80000100u, e.Code());
    }
    // The missing sink is noticed before the source is asked for a chunk or reset.
    EXPECT_EQ("", journal);
    EXPECT_FALSE(source.hasNext());
}

TEST(COLsource, FilterForwardsAndNeedsANextSink) {
    std::string journal;
    JournalSink sink(journal, true);
    Forward filter(&sink);
    JournalSource source(journal, 2);
    filter.write("ab", 2);
    filter.flush();
    filter.onEndStream();
    // The true comes from the sink behind the filter, which was made with takesAll set.
    EXPECT_TRUE(filter.readAll(source));
    EXPECT_EQ("write2 flush end readAll ", journal);

    // Made without a next sink; the error comes when a call has to be forwarded, not at
    // construction.
    Forward detached;
    try {
        detached.flush();
        FAIL();
    } catch (const COLerror& e) {
        EXPECT_STREQ("Failed  precondition:pNext != 0", e.Description());
    }
}

TEST(COLsource, NullAndStandardSinks) {
    COLsinkNull null;
    EXPECT_EQ(7u, null.write("ignored", 7));

    COLsinkStandardOut out;
    // Capturing has to start before the first write, and the flush has to come before the captured
    // text is fetched, or buffered output could be missing.
    testing::internal::CaptureStdout();
    // A null pointer is accepted when the count is 0.
    EXPECT_EQ(0u, out.write(nullptr, 0));
    EXPECT_EQ(5u, out.write("hello", 5));
    out.flush();
    EXPECT_EQ("hello", testing::internal::GetCapturedStdout());
}
