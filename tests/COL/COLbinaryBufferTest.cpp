// Tests of the binary buffer: room for chunks, compaction, growth, copies and the source side.
#include "COLbinaryBuffer.h"
#include "COLerror.h"
#include "COLstring.h"

#include "COLtestSupport.h"
#include <cstring>

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Checks a byte buffer whose content is a window inside a larger block: dropping bytes moves the
// start of the window, and adding bytes reuses the dropped room before a larger block is taken.
// content() reads that window through start() and size(), and the pattern functions make bytes
// whose displacement shows up in a comparison. ChunkSink collects what the buffer passes on when
// it acts as a source. The last tests repeat growth and copying around LargestHeapBlock, where
// blocks change from the allocator to mappings.
std::string content(const COLbinaryBuffer& b) {
    return std::string(reinterpret_cast<const char*>(b.start()), b.size());
}

// The bytes cycle through 23 values, so from 'a' they run to 'w' and start over. Content displaced
// by anything but a multiple of 23 compares unequal.
std::string pattern(uint32_t n, char first) {
    std::string s(n, ' ');
    for (uint32_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>(first + i % 23);
    }
    return s;
}

struct ChunkSink : COLsink {
    std::string bytes;
    // Appends, so the chunks of several calls join into one text, and reports the full count as
    // taken.
    uint32_t write(const void* data, uint32_t count) override {
        bytes.append(static_cast<const char*>(data), count);
        return count;
    }
};

} // namespace

TEST(COLbinaryBuffer, CompactsBeforeItGrows) {
    COLbinaryBuffer b;
    EXPECT_EQ(1024u, b.capacity());
    const std::string first = pattern(1000, 'a');
    b.addChunk(first.data(), 1000);
    b.removeChunkFromStart(900);
    EXPECT_EQ(b.data() + 900, b.start()) << "dropping only moves the start";

    const std::string second = pattern(900, 'A');
    const unsigned char* block = b.data();
    // 100 bytes remain at offset 900, with 24 free behind them. The 900 new ones fit only once the
    // remainder has moved to the front: 100 + 900 = 1000 of 1024.
    b.addChunk(second.data(), 900);
    EXPECT_EQ(1024u, b.capacity());
    EXPECT_EQ(block, b.data()) << "no new block";
    EXPECT_EQ(b.data(), b.start()) << "the remaining 100 bytes moved to the front";
    EXPECT_EQ(first.substr(900) + second, content(b));

    const std::string third = pattern(1000, '0');
    // Compaction cannot help now: 1000 + 1000 = 2000 bytes exceed 1024, so the capacity doubles.
    b.addChunk(third.data(), 1000);
    EXPECT_EQ(2048u, b.capacity());
    EXPECT_EQ(first.substr(900) + second + third, content(b));
}

TEST(COLbinaryBuffer, GrowthSteps) {
    struct Case {
        uint32_t initial;
        COLgrowType type;
        uint32_t amount;
        uint32_t added;
        uint32_t capacity;
    };
    const Case cases[] = {
        {0, 0, 2, 0, 0},    // nothing needed, nothing allocated
        {0, 0, 2, 1, 10},   // from 0 the first block has 10 bytes
        {0, 0, 2, 10, 10},  //
        {0, 0, 2, 11, 20},  //
        {0, 0, 2, 21, 40},  //
        {0, 0, 2, 81, 160}, //
        {1024, 0, 2, 1025, 2048}, {1024, 0, 2, 3000, 4096},
        {1024, 0, 3, 1025, 3072}, // the factor is the grow amount
        {0, 1, 100, 250, 300},    // steps: the next multiple above the need
        {0, 1, 100, 300, 400},    // strictly above
    };
    for (const Case& c : cases) {
        // Type 0 multiplies the capacity by the amount until the need fits: 3000 bytes take 1024
        // over 2048 to 4096, and 21 bytes take 10 over 20 to 40. An exact fit is enough there.
        // Type 1 goes to a multiple of the amount that lies strictly above the need, so 300 bytes
        // in steps of 100 give 400.
        COLbinaryBuffer b(c.initial, c.type, c.amount);
        const std::string bytes = pattern(c.added, 'a');
        b.addChunk(bytes.data(), c.added);
        EXPECT_EQ(c.capacity, b.capacity())
            << c.initial << "/" << c.type << "/" << c.amount << " + " << c.added;
        EXPECT_EQ(bytes, content(b));
    }
}

TEST(COLbinaryBuffer, SpaceForNewChunkAndAmountNotUsed) {
    COLbinaryBuffer b(0);
    unsigned char* space = b.getSpaceForNewChunk(8);
    EXPECT_EQ(8u, b.size()) << "counted as content at once";
    std::memcpy(space, "abc", 3);
    // Only 3 of the 8 reserved bytes were written; the other 5 are given back from the end, or
    // they would count as content.
    b.setAmountNotUsed(5);
    EXPECT_EQ("abc", content(b));

    // Three bytes are left, so giving back four is refused.
    expectPrecondition("pMember->Length >= CountOfBytesNotUsed", [&] { b.setAmountNotUsed(4); });
    EXPECT_EQ("abc", content(b)) << "a failed check changes nothing";
}

TEST(COLbinaryBuffer, RemovingFromTheStart) {
    COLbinaryBuffer b(16);
    b.addChunk("abcdef", 6);
    b.removeChunkFromStart(2);
    EXPECT_EQ("cdef", content(b));
    b.removeChunkFromStart(4);
    EXPECT_EQ(0u, b.size());
    EXPECT_EQ(b.data(), b.start()) << "emptied: the next chunk goes to the front";

    b.addChunk("xyz", 3);
    b.removeChunkFromStart(1);
    // Two bytes are left here. Asking for 100 is no error, unlike giving back too much with
    // setAmountNotUsed.
    b.removeChunkFromStart(100); // more than there is empties it
    EXPECT_EQ(0u, b.size());
    EXPECT_EQ(b.data(), b.start());
}

TEST(COLbinaryBuffer, BuiltFromAText) {
    COLbinaryBuffer b("abc");
    // The block has room for the three characters and the closing zero, but the size leaves the
    // zero out. The next byte therefore takes the zero's place without growth, and only the one
    // after it doubles the block to 8.
    EXPECT_EQ(4u, b.capacity());
    EXPECT_EQ(3u, b.size());
    EXPECT_EQ(0, b.data()[3]);
    EXPECT_EQ('c', b[2]);
    // Growth from there doubles.
    b.addChunk("d", 1);
    EXPECT_EQ(4u, b.capacity());
    b.addChunk("e", 1);
    EXPECT_EQ(8u, b.capacity());
    EXPECT_EQ("abcde", content(b));
}

TEST(COLbinaryBuffer, IndexCountsFromTheStart) {
    COLbinaryBuffer b;
    b.addChunk("abcd", 4);
    b.removeChunkFromStart(1);
    EXPECT_EQ('b', b[0]);
    EXPECT_EQ('d', b[2]);
    // After the drop three bytes remain, so 2 is the last index, even though four were added.
    expectPrecondition("Position < pMember->Length", [&] { b[3]; });
}

TEST(COLbinaryBuffer, AppendingBuffers) {
    COLbinaryBuffer a(4), other;
    a.addChunk("ab", 2);
    other.addChunk("cde", 3);
    a.addBuffer(other);
    EXPECT_EQ("abcde", content(a));
    // Ten bytes do not fit the block that held five, so the source bytes change their place during
    // the call and must still be read correctly.
    a.addBuffer(a); // its own content, even though making room moves it
    EXPECT_EQ("abcdeabcde", content(a));
    EXPECT_EQ(5u, a.write("12345", 5));
    EXPECT_EQ("abcdeabcde12345", content(a));
}

TEST(COLbinaryBuffer, CopyToString) {
    COLbinaryBuffer b;
    b.addChunk("xxhello\0world", 13);
    // Of the 13 bytes 11 remain: "hello" at 0 to 4, the zero byte at 5 and "world" at 6 to 10. The
    // end position is exclusive, so 11 reaches the last byte.
    b.removeChunkFromStart(2);
    COLstring s;
    b.copyToString(s, 0, 5);
    EXPECT_STREQ("hello", s.c_str());
    b.copyToString(s, 1, 4);
    EXPECT_STREQ("ell", s.c_str());
    b.copyToString(s, 6, 11); // up to the very last byte
    EXPECT_STREQ("world", s.c_str());
    b.copyToString(s, 2, 11); // a zero byte ends the text
    EXPECT_STREQ("llo", s.c_str());
    b.copyToString(s, 3, 3);
    EXPECT_EQ(0u, s.size());

    // A start at the length is refused even for an empty range, while the empty range 3 to 3
    // inside the content is accepted.
    expectPrecondition("StartPosition < pMember->Length", [&] { b.copyToString(s, 11, 11); });
    expectPrecondition("EndPosition <= pMember->Length", [&] { b.copyToString(s, 0, 12); });
    expectPrecondition("EndPosition >= StartPosition", [&] { b.copyToString(s, 3, 2); });
}

TEST(COLbinaryBuffer, CopyToBufferKeepsTheTargetsSettings) {
    COLbinaryBuffer b;
    b.addChunk("0123456789", 10);
    COLbinaryBuffer target(64, 1, 100);
    target.addChunk("old", 3);
    target.setSourcePosition(2);
    b.copyToBuffer(target, 3, 10);
    // The old block of 64 is replaced by one of exactly the 7 bytes copied; the grow settings play
    // no part in that.
    EXPECT_EQ(7u, target.capacity());
    EXPECT_EQ("3456789", content(target));
    EXPECT_EQ(target.data(), target.start());

    ChunkSink sink;
    target.setNext(&sink);
    // The position 2 set before the copy now applies to the new content "3456789", so sending
    // starts at '5'. The chunk of 100 is cut to the 5 bytes left.
    target.writeChunk(100);
    EXPECT_EQ("56789", sink.bytes) << "source position kept";
    target.addChunk("x", 1);
    // The eighth byte does not fit into 7, and growth in steps of 100 gives 100.
    EXPECT_EQ(100u, target.capacity()) << "grow settings kept";

    b.copyToBuffer(b, 2, 4); // into itself
    EXPECT_EQ("23", content(b));
    EXPECT_EQ(2u, b.capacity());

    expectPrecondition("EndPosition >= StartPosition", [&] { b.copyToBuffer(target, 1, 0); });
    // The refused copy leaves the target with its content, including the 'x' added above.
    EXPECT_EQ("3456789x", content(target));
}

TEST(COLbinaryBuffer, SourceSideCountsFromTheStart) {
    COLbinaryBuffer b;
    b.addChunk("--0123456789", 12);
    b.removeChunkFromStart(2);
    ChunkSink sink;
    b.setNext(&sink);
    // The end position counts from the moved start, so it falls behind '3'. Chunks of 3 do not
    // divide the 4 bytes, and the last chunk is cut at the end position.
    b.setSourceEndPosition(4);
    b.writeAll(3);
    EXPECT_EQ("0123", sink.bytes);

    sink.bytes.clear();
    // An end position of 0 sets no limit: reading from 7 runs to the end of the content.
    b.setSourceEndPosition(0);
    b.setSourcePosition(7);
    b.writeChunk(3);
    EXPECT_TRUE(b.isEndOfSource()) << "a chunk of exactly the rest marks the end";
    EXPECT_EQ("789", sink.bytes);
}

namespace {

/// Bytes whose pattern does not repeat within a page, so a page moved to the wrong place shows.
std::string unevenPattern(uint32_t n, uint32_t seed) {
    std::string s(n, ' ');
    // The seed chooses the starting state, so chunks with different seeds differ. Each byte is
    // taken from the top of the state, because the low bits of such a generator repeat after short
    // periods.
    uint32_t state = seed * 2654435761u + 1;
    for (uint32_t i = 0; i < n; ++i) {
        state = state * 1103515245u + 12345u;
        s[i] = static_cast<char>(state >> 24);
    }
    return s;
}

} // namespace

TEST(COLbinaryBuffer, BlocksPastTheHeapLimitKeepTheContentAsTheyGrow) {
    const uint32_t Heap = COLbinaryBuffer::LargestHeapBlock;
    struct Case {
        const char* what;
        uint32_t initial;
        COLgrowType type;
        uint32_t amount;
        uint32_t dropped; // removed from the front once the first chunk is in
        uint32_t first, chunk, chunks;
        uint32_t capacity;
    };
    const Case cases[] = {
        {"doubling from the allocator into a mapping and on", 1024, 0, 2, 0, 0, 65536, 80, 8u << 20},
        // The content starts past the block's front when a mapped block grows: it moves first.
        {"a mapped block grows with its start moved on", 1024, 0, 2, 1000, 2 * Heap, 2000, 1, 4 * Heap},
        {"mapped from the start, grown in steps", 2 * Heap, 1, Heap, 0, 2 * Heap - 1, 4096, 700, 5 * Heap},
    };
    // The first case adds 80 chunks of 64 KiB, 5 MiB in all, and doubling from 1024 stops at 8
    // MiB. The second needs 2 * Heap + 1000 bytes after the drop, just over its block, and doubles
    // to 4 * Heap.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        COLbinaryBuffer b(c.initial, c.type, c.amount);
        std::string expected = unevenPattern(c.first, 1);
        b.addChunk(expected.data(), c.first);
        b.removeChunkFromStart(c.dropped);
        expected.erase(0, c.dropped);
        for (uint32_t i = 0; i < c.chunks; ++i) {
            // Seed 1 made the first chunk, so these begin at 2 and a chunk written over another is
            // noticed.
            const std::string chunk = unevenPattern(c.chunk, i + 2);
            b.addChunk(chunk.data(), c.chunk);
            expected += chunk;
        }
        EXPECT_EQ(c.capacity, b.capacity());
        // Compared as a truth value, so a failure does not print megabytes of content.
        EXPECT_TRUE(content(b) == expected);
    }
}

TEST(COLbinaryBuffer, CopiesAndTextsAcrossTheHeapLimit) {
    const uint32_t Heap = COLbinaryBuffer::LargestHeapBlock;
    const std::string large = unevenPattern(3 * Heap, 9);
    COLbinaryBuffer source(0);
    source.addChunk(large.data(), static_cast<uint32_t>(large.size()));

    // From a mapped source into targets whose old blocks are mapped, from the allocator or none,
    // and back to a small block: each old block goes back the way it came.
    COLbinaryBuffer target(2 * Heap);
    const struct {
        uint32_t from, to;
    } copies[] = {{0, 3 * Heap}, {5, 17}, {1, Heap + 1}, {Heap, Heap}, {7, 2 * Heap}};
    // The lengths are 3 * Heap, 12, exactly Heap, 0 and 2 * Heap - 7 bytes, and each copy must
    // leave a block of just that length, even for the empty range.
    for (const auto& copy : copies) {
        source.copyToBuffer(target, copy.from, copy.to);
        EXPECT_EQ(copy.to - copy.from, target.capacity());
        EXPECT_TRUE(content(target) == large.substr(copy.from, copy.to - copy.from))
            << copy.from << "-" << copy.to;
    }
    // A buffer copied into itself.
    source.copyToBuffer(source, 3, 2 * Heap);
    EXPECT_TRUE(content(source) == large.substr(3, 2 * Heap - 3));

    std::string text(Heap + 10, 'q');
    COLbinaryBuffer fromText(text.c_str());
    // The text has Heap + 10 characters, and the closing zero takes one byte more.
    EXPECT_EQ(Heap + 11, fromText.capacity());
    EXPECT_TRUE(content(fromText) == text);
}
