// Tests of the reference-counted string: storage classes, sharing, copy on write, appending and
// the sink and source roles.
#include "COLstring.h"
#include "COLbuffer.h"
#include "COLerror.h"

#include "COLtestSupport.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Builds the copy from size() rather than from the terminator, so zero bytes inside a string stay
// in the comparison instead of cutting it short.
std::string text(const COLstring& s) { return std::string(s.c_str(), s.size()); }

} // namespace

TEST(COLstring, EmptyFormsHaveNoBufferObject) {
    for (const COLstring& s : {COLstring(), COLstring(""), COLstring(static_cast<const char*>(nullptr))}) {
        EXPECT_EQ(0u, s.size());
        EXPECT_TRUE(s.is_null());
        EXPECT_STREQ("", s.c_str());
        // Capacity 0 shows that there is no buffer object. is_null() cannot tell, because it is
        // also true for the empty string below, which has capacity 15.
        EXPECT_EQ(0u, s.capacity());
    }
    // A count of 0 still makes a buffer object, but the text is empty.
    COLstring repeated(0u, 'x');
    EXPECT_EQ(15u, repeated.capacity());
    EXPECT_TRUE(repeated.is_null());
}

TEST(COLstring, SizeClassFollowsTheNeededLength) {
    // The lengths sit on both sides of each step: up to 15 gives 15, up to 63 gives 63, up to 255
    // gives 255. Beyond that the capacity is twice the length, so 256 gives 512 and 1000 gives
    // 2000.
    struct Case {
        uint32_t length;
        uint32_t capacity;
    } cases[] = {{1, 15}, {15, 15}, {16, 63}, {63, 63}, {64, 255}, {255, 255}, {256, 512}, {1000, 2000}};
    for (const Case& c : cases) {
        COLstring s(c.length, 'a');
        EXPECT_EQ(c.length, s.size());
        EXPECT_EQ(c.capacity, s.capacity()) << c.length;
        EXPECT_EQ(std::string(c.length, 'a'), s.c_str());
    }
}

TEST(COLstring, GrowingOneCharacterAtATime) {
    COLstring s(14u, 'a');
    s += 'b'; // in place needs capacity above the new length, so 15 moves into a full 15
    EXPECT_EQ(15u, s.size());
    EXPECT_EQ(15u, s.capacity());
    s += 'c';
    EXPECT_EQ(63u, s.capacity());

    COLstring long255(255u, 'x');
    long255 += 'y';
    EXPECT_EQ(256u, long255.size());
    EXPECT_EQ(512u, long255.capacity());
    EXPECT_EQ('y', long255[255u]);

    // Capacities seen while appending 600 characters one at a time.
    COLstring grown;
    std::string seen;
    uint32_t last = 0;
    for (int i = 0; i < 600; ++i) {
        grown += 'z';
        // Only changes are noted, so a move into a buffer of equal capacity, as at length 15,
        // leaves no entry.
        if (grown.capacity() != last) {
            last = grown.capacity();
            seen += std::to_string(last) + " ";
        }
    }
    // The last two steps double the needed length: 256 gives 512, and at length 512 the capacity
    // is no longer above the length, so the text moves into 1024.
    EXPECT_EQ("15 63 255 512 1024 ", seen);
    EXPECT_EQ(std::string(600, 'z'), grown.c_str());
}

TEST(COLstring, CopiesShareUntilOneWrites) {
    COLstring a("shared text");
    COLstring b(a);
    COLstring c;
    c = b;
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_EQ(a.c_str(), c.c_str());

    // Asking for a writable pointer must separate b before the write, or the capital would show in
    // a and c as well.
    b.get_buffer()[0] = 'S';
    EXPECT_NE(a.c_str(), b.c_str());
    EXPECT_EQ("shared text", text(a));
    EXPECT_EQ("Shared text", text(b));

    // b has left, but a and c still share, so the writable index has to give c its own copy first.
    c[1u] = 'H';
    EXPECT_EQ("shared text", text(a));
    EXPECT_EQ("sHared text", text(c));

    COLstring d(a);
    d += " grows";
    EXPECT_EQ("shared text", text(a));
    EXPECT_EQ("shared text grows", text(d));
}

TEST(COLstring, UnsharedWritesStayInPlace) {
    COLstring a("abc");
    const char* before = a.c_str();
    a[0u] = 'x';
    a += "de";
    EXPECT_EQ(before, a.c_str());
    EXPECT_EQ("xbcde", text(a));
}

TEST(COLstring, AssignmentAndMove) {
    COLstring a("one");
    COLstring b("two");
    b = a;
    EXPECT_EQ(a.c_str(), b.c_str());
    const COLstring& itself = b;
    b = itself;
    EXPECT_EQ("one", text(b));
    COLstring moved(std::move(a));
    EXPECT_EQ("one", text(moved));
    EXPECT_TRUE(a.is_null());
    b = COLstring();
    EXPECT_EQ(0u, b.capacity());
    // The last holder of a buffer assigned from a copy of itself keeps the text alive.
    COLstring last("last");
    last = COLstring(last);
    EXPECT_EQ("last", text(last));
}

TEST(COLstring, Substrings) {
    COLstring source("abcdef");
    COLstring whole(source, 0, COLstring::npos);
    EXPECT_EQ(source.c_str(), whole.c_str());

    // A start equal to the size is allowed and gives a string without a buffer object, whereas the
    // count of 0 taken from inside the text below gives one of capacity 15.
    COLstring atEnd(source, 6, 2);
    EXPECT_EQ(0u, atEnd.capacity());
    EXPECT_TRUE(atEnd.is_null());

    COLstring emptyPart(source, 1, 0);
    EXPECT_EQ(15u, emptyPart.capacity());
    EXPECT_TRUE(emptyPart.is_null());

    EXPECT_EQ("cde", text(COLstring(source, 2, 3)));
    EXPECT_EQ("ef", text(COLstring(source, 4, 100)));
    EXPECT_TRUE(COLstring(COLstring(), 0, 5).is_null());
}

TEST(COLstring, PartOfText) {
    EXPECT_EQ("cde", text(COLstring("abcdef", 2, 3)));
    EXPECT_EQ("cdef", text(COLstring("abcdef", 2, COLstring::npos)));
    EXPECT_EQ("cdef", text(COLstring("abcdef", 2, 50)));
    // The text ends at its first zero byte within the range.
    EXPECT_EQ("b", text(COLstring("ab\0cd", 1, 4)));
    COLstring empty("ab", 2, 0);
    EXPECT_TRUE(empty.is_null());
    EXPECT_EQ(15u, empty.capacity());

    expectPrecondition("StartIndex <= SourceLength", [] { COLstring("ab", 3, 1); });
    // The constructor that takes only a text accepts null as empty, but with a start and a count
    // null is refused.
    expectPrecondition("0 != SourceString", [] { COLstring(static_cast<const char*>(nullptr), 0, 1); });
}

TEST(COLstring, AppendCopiesBytesAsGiven) {
    COLstring s;
    // A null pointer passes with a count of 0, which makes no buffer object, but fails with a
    // count of 1.
    s.append(0, nullptr);
    EXPECT_EQ(0u, s.capacity());
    expectPrecondition("Buffer != 0", [&] { s.append(1, nullptr); });
    expectPrecondition("SourceString != 0", [&] { s += static_cast<const char*>(nullptr); });

    const char bytes[] = {'a', 0, 'b', 0};
    s.append(4, bytes);
    ASSERT_EQ(4u, s.size());
    EXPECT_EQ(std::string(bytes, 4), text(s));
    s += '\0';
    EXPECT_EQ(5u, s.size());
    EXPECT_EQ(1u, COLstring('\0').size());

    // Appending a string to itself.
    COLstring twice("ab");
    twice += twice;
    EXPECT_EQ("abab", text(twice));
    COLstring big(20u, 'q');
    // Twenty characters lie in a buffer of capacity 63 and 40 still fit, so the append reads from
    // the same buffer it writes to.
    big += big;
    EXPECT_EQ(std::string(40, 'q'), text(big));
}

TEST(COLstring, WritableIndexIsChecked) {
    COLstring s("abc");
    EXPECT_EQ('c', s[2u]);
    expectPrecondition("Index < COLstring::size()", [&] { s[3u] = 'x'; });
    COLstring none;
    expectPrecondition("Index < COLstring::size()", [&] { none[0u] = 'x'; });
    EXPECT_STREQ("", none.get_buffer());
}

TEST(COLstring, ClearAndCapacityConstructor) {
    COLstring s("text");
    s.clear();
    EXPECT_EQ(0u, s.capacity());
    EXPECT_STREQ("", s.c_str());

    COLstring reserved(1000u, "ignored");
    // The capacity is taken as given, not doubled as for a text of 1000 characters, and the second
    // argument adds no text.
    EXPECT_EQ(1000u, reserved.capacity());
    EXPECT_EQ(0u, reserved.size());
    const char* place = reserved.c_str();
    // 999 stays below the capacity of 1000, so the append goes in place.
    reserved += std::string(999, 'r').c_str();
    EXPECT_EQ(place, reserved.c_str());
}

TEST(COLstring, WrapsTextOfABuffer) {
    COLbuffer* buffer = new COLbuffer("head:wrapped");
    // The test's own reference keeps the buffer alive after wrapped lets go, so its text and count
    // can still be read. The Release at the end gives it back.
    buffer->AddRef();
    {
        COLstring wrapped(buffer->buffer() + 5, buffer);
        EXPECT_EQ(2u, buffer->countOfReference());
        EXPECT_EQ(buffer->buffer() + 5, wrapped.c_str());
        // "head:wrapped" has 12 characters and the string starts at 5, which leaves 7, all in use.
        EXPECT_EQ(7u, wrapped.capacity());
        wrapped[0u] = 'W'; // writes inside the buffer
        EXPECT_STREQ("head:Wrapped", buffer->buffer());
        wrapped += "!"; // full: moves into a buffer object of its own
        EXPECT_EQ("Wrapped!", text(wrapped));
        EXPECT_EQ(1u, buffer->countOfReference());
    }
    expectPrecondition("pBuffer != 0", [] { COLstring(nullptr, static_cast<COLbuffer*>(nullptr)); });
    buffer->Release();
}

TEST(COLstring, EmptyStringIsProcessWide) {
    EXPECT_EQ(&COLstring::emptyString(), &COLstring::emptyString());
    EXPECT_TRUE(COLstring::emptyString().is_null());
}

namespace {

// Records what a source pushes into it.
struct RecordingSink : COLsink {
    std::string chunks;
    std::string bytes;
    uint32_t write(const void* data, uint32_t count) override {
        bytes.append(static_cast<const char*>(data), count);
        chunks += std::to_string(count) + " ";
        return count;
    }
};

} // namespace

TEST(COLstring, AsSinkAndSource) {
    COLstring sink("x");
    EXPECT_EQ(3u, static_cast<COLsink&>(sink).write("abc", 3));
    EXPECT_EQ("xabc", text(sink));

    COLstring source("0123456789");
    COLstring other(source);
    RecordingSink recorder;
    source.setNext(&recorder);
    // Ten characters in chunks of at most 4 arrive as 4, 4 and 2.
    source.writeAll(4);
    EXPECT_EQ("4 4 2 ", recorder.chunks);
    EXPECT_EQ("0123456789", recorder.bytes);
    EXPECT_EQ(source.c_str(), other.c_str()); // streaming out does not un-share
    // Written out again from the start.
    source.writeAll(COLsource::COL_SOURCE_DEFAULT_CHUNK_SIZE);
    EXPECT_EQ("0123456789"
              "0123456789",
              recorder.bytes);

    COLstring empty;
    RecordingSink none;
    empty.setNext(&none);
    // Nothing to send means no write call at all, rather than one with a count of 0.
    empty.writeAll(4);
    EXPECT_EQ("", none.chunks);
    EXPECT_TRUE(empty.isEndOfSource());
}
