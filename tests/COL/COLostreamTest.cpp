// Tests of the formatted output stream: number forms, texts, lines and indentation, sinks.
#include "COLostream.h"
#include "COLerror.h"
#include "COLstring.h"

#include <cfloat>
#include <climits>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Built from pointer and size, so a zero byte inside the COLstring survives into the comparison;
// "a\0b" in the Texts test depends on this.
std::string text(const COLstring& string) {
    return std::string(string.c_str(), string.size());
}

// What the writer puts into a fresh stream over a string.
std::string written(const std::function<void(COLostream&)>& writer) {
    // The string is the stream's sink and is declared first, so it outlives the stream. It is read
    // without a flush, so each test using this helper also relies on the text having arrived once
    // the writer returns.
    COLstring target;
    COLostream stream(target);
    writer(stream);
    return text(target);
}

// Records what happens to it, including its own end.
class RecordingSink : public COLsink {
public:
    // The flag behind the pointer has to outlive the sink, since the destructor writes through it.
    // With null the end goes unrecorded.
    explicit RecordingSink(bool* destroyed = nullptr) : pDestroyed(destroyed) {}
    ~RecordingSink() override {
        if (pDestroyed) {
            *pDestroyed = true;
        }
    }
    // Returning the full count tells the caller that all bytes were taken, so no partial write is
    // ever simulated here.
    uint32_t write(const void* data, uint32_t count) override {
        Text.append(static_cast<const char*>(data), count);
        ++CountOfWrite;
        return count;
    }
    void flush() override { ++CountOfFlush; }

    std::string Text;
    int CountOfWrite = 0;
    int CountOfFlush = 0;

private:
    bool* pDestroyed;
};

// Matches the shape of a manipulator that takes an int. If the stream ever called it, the failure
// would be recorded, but returning the stream lets the rest of the chain run.
COLostream& neverCalled(COLostream& stream, int) {
    ADD_FAILURE() << "the (stream, int) function was called";
    return stream;
}

} // namespace

// Hex shows the two's complement bits in the width of the argument's own type: -1 gives FFFF as a
// short, FFFFFFFF as an int and sixteen F as a long. Floating values have six decimals in either
// base, so -0.0000006 rounds to -0.000001.
TEST(COLostream, NumberForms) {
    struct Case {
        const char* what;
        // Each writer runs on its own fresh stream, so a base set to hex in one row cannot leak
        // into the next.
        std::function<void(COLostream&)> writer;
        const char* expected;
    } cases[] = {
        {"int -1", [](COLostream& s) { s << -1; }, "-1"},
        {"int -1 hex", [](COLostream& s) { s << hex << -1; }, "FFFFFFFF"},
        {"int min", [](COLostream& s) { s << INT_MIN; }, "-2147483648"},
        {"unsigned max", [](COLostream& s) { s << UINT_MAX; }, "4294967295"},
        {"255 hex, no prefix or padding", [](COLostream& s) { s << hex << 255u; }, "FF"},
        {"short -1", [](COLostream& s) { s << static_cast<short>(-1); }, "-1"},
        {"short -1 hex", [](COLostream& s) { s << hex << static_cast<short>(-1); }, "FFFF"},
        {"unsigned short max", [](COLostream& s) { s << static_cast<unsigned short>(65535); }, "65535"},
        {"unsigned short hex", [](COLostream& s) { s << hex << static_cast<unsigned short>(0xABC); }, "ABC"},
        // A long has 64 bits on this platform and is printed in its own width.
        {"long -1 hex", [](COLostream& s) { s << hex << -1L; }, "FFFFFFFFFFFFFFFF"},
        {"int64 min", [](COLostream& s) { s << INT64_MIN; }, "-9223372036854775808"},
        {"int64 min hex", [](COLostream& s) { s << hex << INT64_MIN; }, "8000000000000000"},
        {"uint64 max", [](COLostream& s) { s << UINT64_MAX; }, "18446744073709551615"},
        {"uint64 max hex", [](COLostream& s) { s << hex << UINT64_MAX; }, "FFFFFFFFFFFFFFFF"},
        {"long long -2 hex", [](COLostream& s) { s << hex << -2LL; }, "FFFFFFFFFFFFFFFE"},
        {"unsigned long long", [](COLostream& s) { s << 1234567890123ULL; }, "1234567890123"},
        {"float", [](COLostream& s) { s << 1.5f; }, "1.500000"},
        {"float ignores hex", [](COLostream& s) { s << hex << 1.5f; }, "1.500000"},
        {"double", [](COLostream& s) { s << 1.5; }, "1.500000"},
        {"double ignores hex", [](COLostream& s) { s << hex << 1.5; }, "1.500000"},
        {"negative double rounds", [](COLostream& s) { s << -0.0000006; }, "-0.000001"},
        {"large double, no exponent", [](COLostream& s) { s << 1e20; }, "100000000000000000000.000000"},
        {"bool true", [](COLostream& s) { s << true; }, "True"},
        {"bool false", [](COLostream& s) { s << false; }, "False"},
        {"base stays until changed",
         [](COLostream& s) { s << hex << 255 << ' ' << 16u << decimal << ' ' << 255; }, "FF 10 255"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, written(c.writer)) << c.what;
    }
}

TEST(COLostream, LargestDoublePrintsEveryDigit) {
    const std::string largest = written([](COLostream& s) { s << DBL_MAX; });
    // DBL_MAX is about 1.8e308, which takes 309 digits before the point; the point and six
    // decimals add 7, for 316 characters.
    EXPECT_EQ(309u + 7u, largest.size());
    // Seventeen significant digits identify a double, so the check on the leading digits stops
    // there; the size check above covers the length of the rest.
    EXPECT_EQ("17976931348623157", largest.substr(0, 17));
    EXPECT_EQ(".000000", largest.substr(309));
    // The sign makes this one character longer than the positive form, 317 in all, so any fixed
    // buffer behind the conversion has to hold that much.
    EXPECT_EQ("-" + largest, written([](COLostream& s) { s << -DBL_MAX; }));
}

TEST(COLostream, Texts) {
    COLstring withZero;
    // The explicit length 3 carries the zero byte into the string; a plain zero-terminated text
    // would stop after "a", as the literal written two lines below does.
    withZero.append(3, "a\0b");
    EXPECT_EQ(std::string("a\0b", 3), written([&](COLostream& s) { s << withZero; }));
    EXPECT_EQ("a", written([](COLostream& s) { s << "a\0b"; }));
    // An unsigned char goes out as a character, not as its number 121.
    EXPECT_EQ("xy", written([](COLostream& s) { s << 'x' << static_cast<unsigned char>('y'); }));
    const char* none = nullptr;
    // A null text adds nothing and raises no error; the brackets show that output before and after
    // it still arrives.
    EXPECT_EQ("[]", written([&](COLostream& s) { s << "[" << none << "]"; }));
}

TEST(COLostream, NewLineAndIndentation) {
    // The indentation follows the line ending, not the indent calls themselves: two levels of
    // three spaces give six before the x.
    EXPECT_EQ("\n      x", written([](COLostream& s) { s << indent << indent << newline << "x"; }));
    EXPECT_EQ("\r\n   x", written([](COLostream& s) {
                  s.setNewLine("\r\n");
                  s << indent << newline << "x";
              }));
    // The first newline is followed by one level of the replaced text. After reset_indent the
    // second newline is followed by nothing.
    EXPECT_EQ("\n--\n", written([](COLostream& s) {
                  s << set_indent("--") << indent << newline << reset_indent << newline;
              }));

    COLstring target;
    COLostream stream(target);
    // Going below zero has to stop at zero, because an unsigned count would otherwise wrap to a
    // huge indentation.
    stream << unindent;
    EXPECT_EQ(0u, stream.countOfIndent());
    stream.setCountOfIndent(3);
    stream << unindent;
    EXPECT_EQ(2u, stream.countOfIndent());
    EXPECT_STREQ("\n", stream.getNewLine());
    // This is the text of a single level, three spaces, even though the count is 2 at this point.
    EXPECT_EQ("   ", text(stream.indentContent()));
    // Nothing is reset by writing lines or flushing.
    stream << hex << newline << flush << 255;
    EXPECT_EQ(2u, stream.countOfIndent());
    // Two levels of three spaces follow the line ending, and 255 is still written as FF, so the
    // base and the count both outlast newline and flush.
    EXPECT_EQ("\n      FF", text(target));
}

TEST(COLostream, ManipulatorsAndTheIgnoredIntForm) {
    RecordingSink sink;
    COLostream stream(sink);
    // Four kinds of argument pass through one chain. Only the texts and the flush may reach the
    // sink: the int-form function is skipped without a call and setfill adds no characters.
    stream << "a" << flush << neverCalled << setfill('*') << "b";
    EXPECT_EQ("ab", sink.Text);
    EXPECT_EQ(1, sink.CountOfFlush);
}

TEST(COLostream, SinkOwnership) {
    // A sink passed by reference stays the caller's, so the end of the stream's scope must leave
    // it alive. The pointer form with true, tested next, hands over ownership and deletes it
    // there.
    bool referenceDestroyed = false;
    RecordingSink referenced(&referenceDestroyed);
    { COLostream stream(referenced); }
    EXPECT_FALSE(referenceDestroyed);

    bool ownedDestroyed = false;
    { COLostream stream(new RecordingSink(&ownedDestroyed), true); }
    EXPECT_TRUE(ownedDestroyed);
}

TEST(COLostream, SetSinkReturnsThePreviousSink) {
    bool firstDestroyed = false;
    bool secondDestroyed = false;
    RecordingSink* first = new RecordingSink(&firstDestroyed);
    RecordingSink* second = new RecordingSink(&secondDestroyed);
    RecordingSink third;
    // Declared after the third sink, the stream is destroyed first and never outlives the stack
    // object it ends up pointing to.
    COLostream stream(first, true);

    // Handing the stream its own sink again must not delete it.
    EXPECT_EQ(first, stream.setSink(first, true));
    EXPECT_FALSE(firstDestroyed);
    // Writing after the self-assignment proves that the sink is still alive and still connected.
    stream << "1";
    EXPECT_EQ("1", first->Text);

    // An owned sink that is replaced is deleted, so there is nothing to hand back.
    EXPECT_EQ(nullptr, stream.setSink(second, true));
    // From here on the first pointer dangles, so only the flag may be examined.
    EXPECT_TRUE(firstDestroyed);
    EXPECT_EQ(second, stream.sink());
    EXPECT_TRUE(stream.isSinkOwner());

    // The third sink lives on the stack, so ownership has to be false; the owned second sink is
    // deleted by this replacement.
    stream.setSink(&third, false);
    EXPECT_TRUE(secondDestroyed);
    // The reference form takes a sink without owning it. The previous sink was not owned either,
    // so it is still alive and its address can be returned.
    EXPECT_EQ(&third, stream.setSink(third));
    EXPECT_FALSE(stream.isSinkOwner());
    stream << "3";
    EXPECT_EQ("3", third.Text);

    try {
        stream.setSink(nullptr, false);
        FAIL() << "no sink was taken";
    } catch (const COLerror& error) {
        // The two spaces after "Failed" are part of the message, as the comparison is exact.
        EXPECT_STREQ("Failed  precondition:pSink != 0", error.Description());
        EXPECT_EQ(0x80000100u, error.Code());
    }
    // The refused call must leave the old sink in place, so the check of the argument has to come
    // before any change to the stream.
    EXPECT_EQ(&third, stream.sink());
}

TEST(COLostream, StandardStreams) {
    // COLcout and COLclog both end up on standard output, in the order of the writes. Each line is
    // flushed before the capture is read, so that no text is still held in a buffer.
    testing::internal::CaptureStdout();
    COLcout << "out " << 1 << newline << flush;
    COLclog << "log " << 2 << newline << flush;
    EXPECT_EQ("out 1\nlog 2\n", testing::internal::GetCapturedStdout());

    testing::internal::CaptureStderr();
    COLcerr << "err " << true << newline << flush;
    EXPECT_EQ("err True\n", testing::internal::GetCapturedStderr());
}

TEST(COLostreamThreads, DoublesFromManyThreadsNeverMix) {
    std::vector<std::thread> threads;
    // Sized before the threads start, with one element for each, so every thread writes its own
    // slot without a lock and the vector never reallocates under them.
    std::vector<std::string> results(4);
    for (size_t t = 0; t < results.size(); ++t) {
        // The index is captured by value because the loop changes it while earlier threads are
        // running. The rest is captured by reference and stays alive until the joins.
        threads.emplace_back([&, t] {
            COLstring target;
            COLostream stream(target);
            for (int i = 0; i < 500; ++i) {
                // Addition binds tighter than the shift operator, so thread 2 writes 2.25 as
                // "2.250000;". A conversion buffer shared between threads would show up as digits
                // from another thread.
                stream << static_cast<double>(t) + 0.25 << ';';
            }
            results[t] = text(target);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (size_t t = 0; t < results.size(); ++t) {
        std::string expected;
        for (int i = 0; i < 500; ++i) {
            expected += std::to_string(t) + ".250000;";
        }
        EXPECT_EQ(expected, results[t]) << t;
    }
}
