// FMTfunctionsTest.cpp - line-break conversion, hexadecimal digits and the hexadecimal dump.
#include "FMTfunctions.h"
#include "COLerror.h"
#include "COLostream.h"
#include "FMTlineFeedConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Runs the formatting functions against exact expected bytes. Message tests go through
// printable(), which builds a COLstring and turns the result back into a std::string. Digit and
// dump tests write into a RecordingSink, which shows both the joined text and how it was split
// into writes. The last two tests write through a COLostream instead, where the line end comes
// from the stream. Sizes are passed along with the bytes here, so a zero byte does not cut a
// comparison short.
std::string text(const COLstring& string) { return std::string(string.c_str(), string.size()); }

/// Records each write on its own.
class RecordingSink : public COLsink {
public:
    // Returning the full count tells the writer that nothing is left over to send again.
    uint32_t write(const void* data, uint32_t count) override {
        Writes.emplace_back(static_cast<const char*>(data), count);
        return count;
    }
    // Joins the pieces in the order they were written, so a check on content does not depend on
    // how the output was split.
    std::string all() const {
        std::string result;
        for (const std::string& piece : Writes) {
            result += piece;
        }
        return result;
    }
    std::vector<std::string> Writes;
};

std::string printable(const std::string& message, const std::string& lineEnd,
                      uint32_t maxLength = COLstring::npos) {
    // The message is appended by length because a bare character pointer would lose everything
    // after a zero byte. The line end is passed as a pointer, so it must not contain one.
    COLstring whole;
    whole.append(static_cast<uint32_t>(message.size()), message.data());
    return text(FMTmakeMessagePrintable(whole, COLstring(lineEnd.c_str()), maxLength));
}

} // namespace

TEST(FMTmakeMessagePrintable, EveryLineBreakBecomesOneLineEnd) {
    struct Case {
        const char* Message;
        const char* LineEnd;
        const char* Expected;
    };
    // In the last row the line end is "|", so CR LF is no pair and CR, CR, LF, LF give four bars.
    // In the "<br>" row the line end already in the text stays as it is and only the CR is
    // replaced.
    const Case cases[] = {
        {"a\rb\nc\r\nd", "\r\n", "a\r\nb\r\nc\r\nd"}, // the pair counts once
        {"MSH|1\rPID|2\r", "\r\n", "MSH|1\r\nPID|2\r\n"},
        {"a\n\rb", "\r\n", "a\r\n\r\nb"}, // LF CR is two breaks
        {"a\r\nb", "\n", "a\n\nb"},       // without the pair as line end, CR and LF are two breaks
        {"a\rb\nc\r\nd", "", "abcd"},     // an empty line end removes the breaks
        {"a<br>b\rc", "<br>", "a<br>b<br>c"},
        {"no breaks", "\r\n", "no breaks"},
        {"", "\r\n", ""},
        {"\r\r\n\n", "|", "||||"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.Expected, printable(c.Message, c.LineEnd)) << c.Message;
    }
}

TEST(FMTmakeMessagePrintable, KeepsZeroAndHighBytes) {
    // Bytes that a random placeholder could have been are passed through unchanged.
    const std::string message("a\0b\xC3\xA9\xFE\r", 7);
    EXPECT_EQ(std::string("a\0b\xC3\xA9\xFE\r\n", 8), printable(message, "\r\n"));
    EXPECT_EQ(std::string("\xFE\xFE\n\xFE", 4), printable(std::string("\xFE\xFE\r\xFE", 4), "\n"));
}

// The limit counts bytes of the original message. With a limit of 3, "a\rbcd" keeps a, CR and b;
// the notice then follows on a line of its own.
TEST(FMTmakeMessagePrintable, Truncation) {
    EXPECT_EQ("abcd\r\n<message output truncated to 4 bytes from original length of 10 bytes>\r\n",
              printable("abcdefghij", "\r\n", 4));
    EXPECT_EQ("abcdefghij", printable("abcdefghij", "\r\n", 10)); // not longer than the limit
    EXPECT_EQ("abcdefghij", printable("abcdefghij", "\r\n"));
    // The cut text's own breaks are converted as well.
    EXPECT_EQ("a\nb\n<message output truncated to 3 bytes from original length of 5 bytes>\n",
              printable("a\rbcd", "\n", 3));
    // With nothing kept and an empty line end, only the notice itself remains.
    EXPECT_EQ("<message output truncated to 0 bytes from original length of 1 bytes>", printable("x", "", 0));
}

TEST(FMTtoHex, WritesTwoDigitsAsTwoWrites) {
    const std::pair<uint8_t, const char*> cases[] = {
        {0, "00"}, {0xAB, "AB"}, {10, "0A"}, {0xFF, "FF"}, {0x7F, "7F"}};
    for (const auto& c : cases) {
        RecordingSink sink;
        FMTtoHex(sink, c.first);
        // The number of writes is checked as well as the text, since one write of two characters
        // would join to the same string.
        ASSERT_EQ(2u, sink.Writes.size());
        EXPECT_EQ(c.second, sink.all());
    }
}

TEST(FMTfromHex, ReadsEitherCase) {
    EXPECT_EQ(0xAF, FMTfromHex('a', 'F'));
    EXPECT_EQ(7, FMTfromHex('0', '7'));
    // Round trip over every byte value. The counter is wider than a byte, because a uint8_t would
    // wrap from 255 to 0 and the loop would not end.
    for (unsigned byte = 0; byte < 256; ++byte) {
        RecordingSink sink;
        FMTtoHex(sink, static_cast<uint8_t>(byte));
        const std::string digits = sink.all();
        EXPECT_EQ(byte, FMTfromHex(digits[0], digits[1]));
    }
}

TEST(FMTfromHex, RejectsOtherCharacters) {
    // '/' and ':' are the ASCII neighbours of '0' and '9', and 'G' and 'g' follow the last
    // hexadecimal letters, so a range check that is off by one fails here.
    const std::pair<char, char> cases[] = {{'G', '0'}, {' ', '0'}, {'0', 'g'}, {'0', '/'}, {':', '0'}};
    for (const auto& c : cases) {
        try {
            FMTfromHex(c.first, c.second);
            ADD_FAILURE() << "accepted " << c.first << c.second;
        } catch (const COLerror& error) {
            // Each pair has one bad character and the other is '0', so a first character of '0'
            // means the second is the one reported.
            const char bad = (c.first == '0') ? c.second : c.first;
            EXPECT_EQ(std::string("Invalid Hex Character: ") + bad, error.Description());
            EXPECT_EQ(0x80000100u, error.Code());
        }
    }
}

TEST(FMTbinaryDump, ShortLine) {
    RecordingSink sink;
    const unsigned char bytes[] = {0x41, 0x00, 0x7F};
    FMTbinaryDump(sink, bytes, 3, "\n");
    // Three bytes take 9 columns, and 2 + 15 + 2 + 24 spaces fill the gaps and the 13 absent
    // bytes, which brings the characters to column 52. The zero byte shows as a dot, 0x7F as
    // itself.
    const std::string expected = "41 00 7F " + std::string(2, ' ') + std::string(15, ' ') +
                                 std::string(2, ' ') + std::string(24, ' ') + "A.\x7F" + " " + "\n";
    EXPECT_EQ(expected, sink.all());
}

TEST(FMTbinaryDump, Layout) {
    unsigned char bytes[40];
    for (unsigned i = 0; i < sizeof bytes; ++i) {
        // Gives 0x30 to 0x57, which are printable; the two bytes replaced below must appear as
        // dots.
        bytes[i] = static_cast<unsigned char>(0x30 + i);
    }
    bytes[5] = 0x1F;
    bytes[6] = 0x80;

    RecordingSink none;
    FMTbinaryDump(none, bytes, 0, "\n");
    EXPECT_EQ("", none.all());

    RecordingSink full;
    FMTbinaryDump(full, bytes, 16, "\r\n");
    EXPECT_EQ("30 31 32 33 34 1F 80 37   38 39 3A 3B 3C 3D 3E 3F   01234..7 89:;<=>?\r\n", full.all());
    // 52 columns of digits, 16 characters and the space between the two groups of eight make 69;
    // the line end adds 2.
    EXPECT_EQ(69u + 2, full.all().size());

    // The character part starts in column 52 whatever the line's length.
    for (uint32_t count : {1u, 7u, 8u, 9u, 15u, 17u, 40u}) {
        RecordingSink sink;
        FMTbinaryDump(sink, bytes, count, "\n");
        std::string dump = sink.all();
        uint32_t lines = 0;
        for (size_t start = 0; start < dump.size(); ++lines) {
            const size_t end = dump.find('\n', start);
            ASSERT_NE(std::string::npos, end);
            const std::string line = dump.substr(start, end - start);
            const uint32_t present = std::min(16u, count - lines * 16);
            EXPECT_EQ(52u + present + 1, line.size()) << count << " bytes, line " << lines;
            // Lines start at bytes 0, 16 and 32, which hold 0x30, 0x40 and 0x50, so the character
            // shown is the byte itself and not a dot.
            EXPECT_EQ(static_cast<char>(bytes[lines * 16]), line[52]) << count << " bytes";
            start = end + 1;
        }
        // Rounds up: 16 bytes give 31 / 16 = 1 line, 17 bytes give 32 / 16 = 2.
        EXPECT_EQ((count + 15) / 16, lines) << count << " bytes";
    }
}

TEST(FMTlineFeedConvert, PrintsWithTheStreamsLineEnd) {
    COLstring out;
    COLostream stream(out);
    stream.setNewLine("\r\n");
    const COLstring message("MSH|a\rPID|b\nPV1|c\r\nOBX|d");
    stream << "Received:" << newline << FMTlineFeedConvert(message.c_str(), stream.getNewLine()) << newline;
    EXPECT_EQ("Received:\r\nMSH|a\r\nPID|b\r\nPV1|c\r\nOBX|d\r\n", text(out));

    COLstring nothing;
    COLostream other(nothing);
    // A null message prints nothing at all, not even a line end.
    other << FMTlineFeedConvert(nullptr, "\n");
    EXPECT_EQ(0u, nothing.size());
}

TEST(FMTfunctionsOnStreams, UseTheSinkAndTheLineEnd) {
    COLstring out;
    COLostream stream(out);
    stream.setNewLine("\r\n");
    stream << hex; // plays no part
    FMTtoHex(stream, 10);
    stream << " ";
    const unsigned char bytes[] = {0x41};
    // No line end is passed, so the dump takes the stream's, which is why the expected text ends
    // in CR LF.
    FMTbinaryDump(stream, bytes, 1);
    EXPECT_EQ("0A 41 " + std::string(2 + 21 + 2 + 24, ' ') + "A \r\n", text(out));
}
