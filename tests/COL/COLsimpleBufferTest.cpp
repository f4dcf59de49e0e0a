// Tests of the simple buffer: growth of the sink side, the value behaviour, and the source and
// readable sides.
#include "COLsimpleBuffer.h"
#include "COLerror.h"
#include "COLstring.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Takes exactly size bytes, so zero bytes are compared too and spare capacity is left out.
std::string content(const COLsimpleBuffer& b) {
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// A sink that records each write it gets.
struct ChunkSink : COLsink {
    std::string bytes;
    std::string calls;
    uint32_t write(const void* data, uint32_t count) override {
        bytes.append(static_cast<const char*>(data), count);
        // Logs the length of each write followed by a space; even an empty write would leave a
        // trace as "0 ".
        calls += std::to_string(count) + " ";
        return count;
    }
};

} // namespace

TEST(COLsimpleBuffer, SinkSideGrowsToTwiceTheNeededLength) {
    // Nothing is allocated until the first write. That needs 3 bytes and gets 6, the next fills
    // those exactly, and the seventh byte brings a new block of 14.
    COLsimpleBuffer b;
    EXPECT_EQ(nullptr, b.data());
    EXPECT_EQ(0u, b.capacity());

    EXPECT_EQ(3u, b.write("abc", 3));
    EXPECT_EQ(6u, b.capacity());
    EXPECT_EQ(3u, b.size());
    const unsigned char* block = b.data();

    b.write("def", 3);
    EXPECT_EQ(6u, b.size());
    EXPECT_EQ(block, b.data()) << "fits: no new block";

    b.write("g", 1);
    EXPECT_EQ(14u, b.capacity());
    EXPECT_EQ(7u, b.size());
    // The start is the position of the next write, which after plain appending equals the size.
    EXPECT_EQ(7u, b.start());
    EXPECT_EQ("abcdefg", content(b));
    EXPECT_EQ(b.data() + 7, b.end());
}

TEST(COLsimpleBuffer, WriteAtAPositionOverwritesOrExtends) {
    COLsimpleBuffer b;
    b.write("abcde", 5);
    // Moving the write position back makes the next write overwrite. Two bytes replace "ab" and
    // the size stays 5, because the write ends inside the content.
    b.setStart(0);
    b.write("XY", 2);
    EXPECT_EQ(5u, b.size());
    EXPECT_EQ("XYcde", content(b));

    // Three bytes from position 4 end at 7: the first replaces "e" and the other two extend the
    // size from 5 to 7.
    b.setStart(4);
    b.write("123", 3);
    EXPECT_EQ(7u, b.size());
    EXPECT_EQ("XYcd123", content(b));
}

TEST(COLsimpleBuffer, ResizeAllocatesExactlyAndShrinkingKeepsTheBlock) {
    COLsimpleBuffer b(4);
    std::memcpy(b.data(), "wxyz", 4);
    // Unlike a write, a resize allocates just what is asked for, 9 and not 18, and carries the
    // four old bytes over.
    b.resize(9);
    EXPECT_EQ(9u, b.capacity());
    EXPECT_EQ(9u, b.size());
    EXPECT_EQ(0, std::memcmp(b.data(), "wxyz", 4));
    const unsigned char* block = b.data();
    b.resize(2);
    EXPECT_EQ(2u, b.size());
    EXPECT_EQ(9u, b.capacity());
    EXPECT_EQ(block, b.data());
}

TEST(COLsimpleBuffer, TakesOverAGivenBlock) {
    // The block comes from new[] and belongs to the buffer once it is passed in, so the test must
    // not delete it.
    unsigned char* block = new unsigned char[3]{1, 2, 3};
    COLsimpleBuffer b(block, 3);
    EXPECT_EQ(block, b.data());
    EXPECT_EQ(3u, b.size());
    EXPECT_EQ(3u, b.capacity());
    EXPECT_EQ(3, b[2]);
}

TEST(COLsimpleBuffer, CopiesAreValuesWithTheirOwnBytes) {
    COLsimpleBuffer a;
    a.write("hello", 5); // capacity 10
    // Both positions are moved off zero so that the checks below can show that a copy starts
    // afresh with its own.
    a.setReadPosition(2);
    a.setSourcePosition(1);

    COLsimpleBuffer copy(a);
    EXPECT_EQ(5u, copy.capacity()) << "a copy holds exactly the size";
    EXPECT_EQ(0u, copy.start());
    EXPECT_EQ(0u, copy.readPosition());
    EXPECT_NE(a.data(), copy.data());
    EXPECT_TRUE(copy == a);
    copy[0] = 'j';
    EXPECT_EQ("hello", content(a));
    EXPECT_FALSE(copy == a);

    // Assignment keeps the target's positions.
    COLsimpleBuffer target;
    target.write("xy", 2);
    target = a;
    EXPECT_EQ("hello", content(target));
    // The 2 comes from writing "xy" before the assignment. The content is now five bytes long, so
    // the next write would land inside it, not at its end.
    EXPECT_EQ(2u, target.start());
    const COLsimpleBuffer& itself = target;
    // Assigning a buffer to itself must not free or clear the bytes before they are copied.
    target = itself;
    EXPECT_EQ("hello", content(target));
}

TEST(COLsimpleBuffer, AssigningATextKeepsItsZeroByte) {
    COLsimpleBuffer b;
    b = "abc";
    // Three letters and the terminating zero make 4 bytes; a null text leaves just the zero byte,
    // not an empty buffer.
    ASSERT_EQ(4u, b.size());
    EXPECT_EQ(std::string("abc", 4), content(b));
    b = static_cast<const char*>(nullptr);
    EXPECT_EQ(1u, b.size());
    EXPECT_EQ(0, b[0]);
}

TEST(COLsimpleBuffer, Equality) {
    COLsimpleBuffer empty1, empty2, abc, abd, ab, abcAgain;
    abc.write("abc", 3);
    abd.write("abd", 3);
    ab.write("ab", 2);
    abcAgain = abc;
    abcAgain.resize(3);
    EXPECT_TRUE(empty1 == empty2);
    EXPECT_TRUE(abc == abcAgain) << "capacity does not count";
    EXPECT_FALSE(abc == abd);
    EXPECT_FALSE(abc == ab) << "different sizes are never equal";
    EXPECT_TRUE(ab != abc);
}

TEST(COLsimpleBuffer, IndexPrecondition) {
    COLsimpleBuffer b;
    b.write("ab", 2); // capacity 4: index 2 is inside the block but outside the content
    const COLsimpleBuffer& constant = b;
    EXPECT_EQ('b', constant[1]);
    // Form 0 uses the modifiable index operator and form 1 the constant one, as each has to check
    // the index itself.
    for (int form = 0; form < 2; ++form) {
        try {
            form == 0 ? static_cast<void>(b[2]) : static_cast<void>(constant[2]);
            ADD_FAILURE();
        } catch (const COLerror& e) {
            EXPECT_STREQ("Failed  precondition:Index < size()", e.Description());
            EXPECT_EQ(0x80000100u, e.Code());
        }
    }
}

TEST(COLsimpleBuffer, SourceSideHonoursTheEndPosition) {
    struct Case {
        uint32_t endPosition;
        const char* expected;
    };
    const Case cases[] = {
        {4, "0123"},
        {0, "0123456789"},  // 0 means the size
        {10, "0123456789"}, // at the size
        {11, "0123456789"}, // past the size
    };
    for (const Case& c : cases) {
        COLsimpleBuffer b;
        b.write("0123456789", 10);
        ChunkSink sink;
        b.setNext(&sink);
        b.setSourceEndPosition(c.endPosition);
        // Chunks of 3 do not divide the content evenly: up to end position 4 the last chunk is cut
        // to a single byte, and for ten bytes it is also one.
        b.writeAll(3);
        EXPECT_EQ(c.expected, sink.bytes) << "end position " << c.endPosition;
        // Sending to the next sink uses the source position only; the read position belongs to the
        // readable side and stays put.
        EXPECT_EQ(0u, b.readPosition());
    }
}

TEST(COLsimpleBuffer, ChunkThatReachesTheEndMarksIt) {
    COLsimpleBuffer b;
    b.write("0123456789", 10);
    ChunkSink sink;
    b.setNext(&sink);
    b.setSourcePosition(5);
    // Five bytes from position 5 end exactly at the size of 10, so the end is marked by this chunk
    // and no further empty call is needed to discover it.
    b.writeChunk(5);
    EXPECT_TRUE(b.isEndOfSource());
    EXPECT_EQ("56789", sink.bytes);

    // At the end nothing is written, not even an empty chunk.
    b.writeChunk(5);
    EXPECT_EQ("5 ", sink.calls);

    // writeAll starts again from the first byte.
    sink.bytes.clear();
    b.resetSourcePosition();
    b.writeAll(COLsource::COL_SOURCE_DEFAULT_CHUNK_SIZE);
    EXPECT_EQ("0123456789", sink.bytes);
}

TEST(COLsimpleBuffer, SourceIntoAString) {
    COLsimpleBuffer b;
    b = "text";
    COLstring s;
    b.setNext(&s);
    // The buffer holds five bytes, the zero included. Stopping at 4 sends "te" and "xt" and keeps
    // the terminator out of the string.
    b.setSourceEndPosition(4); // without the zero byte
    b.writeAll(2);
    EXPECT_STREQ("text", s.c_str());
}

TEST(COLsimpleBuffer, ReadableSideStopsAtTheSize) {
    COLsimpleBuffer b;
    b.write("abc", 3); // capacity 6: three bytes were never written
    // Zeroed throughout, so the three bytes read are followed by a terminator and can be compared
    // as text.
    char out[8] = {};
    EXPECT_EQ(2u, b.read(out, 2));
    EXPECT_FALSE(b.isEndOfReadable());
    // Ten bytes are asked for and one is left: the count returned is what was actually delivered,
    // and the unwritten rest of the block is not exposed.
    EXPECT_EQ(1u, b.read(out + 2, 10));
    EXPECT_STREQ("abc", out);
    EXPECT_TRUE(b.isEndOfReadable());
    EXPECT_EQ(0u, b.read(out, 10));

    b.setReadPosition(1);
    EXPECT_EQ(1u, b.readPosition());
    EXPECT_EQ(2u, b.read(out, 10));
    // A position past the size is accepted without an error and simply counts as the end.
    b.setReadPosition(50);
    EXPECT_TRUE(b.isEndOfReadable());
    EXPECT_EQ(0u, b.read(out, 10));

    // A resize that shrank the content shortens the readable side too.
    b.resize(1);
    // The position has to be set back first, as it still stands at 50. Then only one byte is left
    // of the former three.
    b.setReadPosition(0);
    EXPECT_EQ(1u, b.read(out, 10));
}
