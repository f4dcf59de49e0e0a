// Tests of the UTF-8 and UTF-16 conversions and of COLstring's wide-text forms.
#include "COLwideText.h"
#include "COLstring.h"
#include "PLTbstr.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::u16string toWide(const std::string& text) { return COLutf8ToWide(text.data(), text.size()); }

std::string toUtf8(const std::u16string& text) { return COLwideToUtf8(text.data(), text.size()); }

std::string text(const COLstring& string) { return std::string(string.c_str(), string.size()); }

/// Readable form of wide text for failure messages.
std::string hex(const std::u16string& text) {
    std::string out;
    // Four hex digits, a space and the terminator take 6 of the 8 bytes.
    char unit[8];
    for (char16_t c : text) {
        std::snprintf(unit, sizeof unit, "%04X ", static_cast<unsigned>(c));
        out += unit;
    }
    return out;
}

} // namespace

TEST(COLwideText, WellFormedTextConvertsBothWays) {
    // Many rows sit at the edges of the sequence lengths: 7F and 80, 7FF and 800, FFFF and 10000,
    // then 10FFFF as the highest character. D7FF and E000 enclose the surrogates.
    struct Case {
        std::string utf8;
        std::u16string wide;
    } cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)}, // zero characters are kept
        {"\x7F", u"\u007F"},
        {"\xC2\x80", u"\u0080"},
        {"h\xC3\xA9llo", u"h\u00E9llo"},
        {"\xDF\xBF", u"\u07FF"},
        {"\xE0\xA0\x80", u"\u0800"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xED\x9F\xBF", u"\uD7FF"}, // the last character before the surrogates
        {"\xEE\x80\x80", u"\uE000"},
        {"\xEF\xBF\xBF", u"\uFFFF"},
        {"\xF0\x90\x80\x80", u"\U00010000"},
        {"\xF0\x9D\x84\x9E", u"\U0001D11E"}, // a four-byte sequence becomes a surrogate pair
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"x\xF0\x9F\x98\x80y\xE2\x82\xAC", u"x\U0001F600y\u20AC"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.wide == toWide(c.utf8)) << hex(c.wide) << "!= " << hex(toWide(c.utf8));
        EXPECT_EQ(c.utf8, toUtf8(c.wide)) << hex(c.wide);
    }
}

TEST(COLwideText, EveryCharacterRoundTrips) {
    std::u16string all;
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        // A surrogate is not a character, and an unpaired one would come back as U+FFFD.
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        if (c >= 0x10000) {
            // For U+1D11E the subtraction leaves 0xD11E; its upper bits 0x34 give 0xD834 and its
            // lower ten bits 0x11E give 0xDD1E.
            all += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            all += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            all += static_cast<char16_t>(c);
        }
    }
    const std::string utf8 = toUtf8(all);
    // 127 one-byte, 1920 two-byte, 61440 three-byte (surrogates excluded) and 1048576 four-byte.
    EXPECT_EQ(127u + 1920u * 2 + 61440u * 3 + 1048576u * 4, utf8.size());
    EXPECT_TRUE(all == toWide(utf8));
}

TEST(COLwideText, MalformedUtf8BecomesReplacementCharacters) {
    // The start of a valid sequence that is cut short counts once, and a byte that cannot begin or
    // continue one counts on its own. E2 82 before z gives one replacement. E0 80 AF gives three,
    // because 80 may not follow E0, and then neither 80 nor AF can begin a sequence.
    struct Case {
        const char* name;
        // One literal below is split after its escape: a hex escape takes in every hex digit that
        // follows, so a b directly after \xFF would become part of it.
        std::string utf8;
        std::u16string wide;
    } cases[] = {
        {"stray continuation", "a\x80z", u"a\uFFFDz"},
        {"two continuations", "\x80\xBF", u"\uFFFD\uFFFD"},
        {"cut two-byte at end", "a\xC3", u"a\uFFFD"},
        {"cut two-byte before ASCII", "\xC3(", u"\uFFFD("},
        {"cut three-byte", "\xE2\x82z", u"\uFFFDz"}, // one replacement for the whole cut part
        {"cut four-byte at end", "\xF0\x9D\x84", u"\uFFFD"},
        {"overlong two-byte", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"invalid lead F5", "\xF5\x80", u"\uFFFD\uFFFD"},
        {"invalid lead FF",
         "a\xFF"
         "b",
         u"a\uFFFDb"},
        {"Latin-1 text", "caf\xE9!", u"caf\uFFFD!"},
        {"good after bad", "\xC3\xC3\xA9", u"\uFFFD\u00E9"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.wide == toWide(c.utf8)) << c.name << ": " << hex(toWide(c.utf8));
    }
    // The count bounds the reading: a sequence cut by the count is malformed.
    EXPECT_TRUE(u"\uFFFD" == COLutf8ToWide("\xE2\x82\xAC", 2));
}

TEST(COLwideText, UnpairedSurrogatesBecomeReplacementCharacters) {
    // EF BF BD is U+FFFD in UTF-8. In the last row the first D834 is replaced alone and the second
    // still pairs with DD1E to give F0 9D 84 9E, so a bad unit must not swallow the next one.
    struct Case {
        std::u16string wide;
        std::string utf8;
    } cases[] = {
        {std::u16string(1, char16_t(0xD834)), "\xEF\xBF\xBD"},
        {std::u16string(1, char16_t(0xDD1E)), "\xEF\xBF\xBD"},
        {std::u16string{char16_t(0xD834), u'a'}, "\xEF\xBF\xBD"
                                                 "a"},
        {std::u16string{char16_t(0xDD1E), char16_t(0xD834)}, "\xEF\xBF\xBD\xEF\xBF\xBD"}, // reversed pair
        {std::u16string{char16_t(0xD834), char16_t(0xD834), char16_t(0xDD1E)},
         "\xEF\xBF\xBD\xF0\x9D\x84\x9E"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.utf8, toUtf8(c.wide)) << hex(c.wide);
    }
}

TEST(COLwideText, SequenceLengthAndWideLength) {
    struct Case {
        std::string bytes;
        // 0 stands for no complete, well-formed sequence at the start, which covers empty, cut,
        // stray and overlong input. A zero byte is a character of length 1, and bytes after the
        // first sequence, such as the z, are not counted.
        size_t expected;
    } cases[] = {
        {"", 0},
        {"a", 1},
        {std::string(1, '\0'), 1},
        {"\xC3\xA9z", 2},
        {"\xE2\x82\xAC", 3},
        {"\xF0\x9D\x84\x9E", 4},
        {"\xE2\x82", 0},
        {"\x80", 0},
        {"\xC0\xAF", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, COLutf8SequenceLength(c.bytes.data(), c.bytes.size())) << c.bytes;
    }
    EXPECT_EQ(0u, COLwideLength(nullptr));
    EXPECT_EQ(0u, COLwideLength(u""));
    // Counts UTF-16 units, not characters: one for the a and two for the pair.
    EXPECT_EQ(3u, COLwideLength(u"a\U0001D11E"));
}

TEST(COLstringWide, ConstructionAndAssignment) {
    const COLstring none(static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(0u, none.capacity());
    // An empty wide text still gives a buffer object, sized for two spare bytes.
    const COLstring empty(u"");
    EXPECT_TRUE(empty.is_null());
    EXPECT_EQ(15u, empty.capacity());

    const COLstring converted(u"h\u00E9llo \U0001D11E");
    EXPECT_EQ("h\xC3\xA9llo \xF0\x9D\x84\x9E", text(converted));
    // h, l, l, o and the space take 5 bytes, the accented e 2 and the last character 4.
    EXPECT_EQ(11u, converted.size());
    // 14 bytes plus 2 leave the 16-byte buffer.
    EXPECT_EQ(63u, COLstring(u"abcdefghijklmn").capacity());

    COLstring assigned("old");
    assigned = u"\u20AC5";
    EXPECT_EQ("\xE2\x82\xAC"
              "5",
              text(assigned));
    assigned = static_cast<const char16_t*>(nullptr);
    EXPECT_EQ("", text(assigned));
    // A null narrow text still means an empty string.
    EXPECT_EQ(0u, COLstring(nullptr).size());
}

TEST(COLstringWide, ToWideCharacter) {
    // A string without a buffer object gives null, and so does a null text, while an empty text
    // that exists gives a result of its own. Callers must test for null before reading.
    EXPECT_EQ(nullptr, COLstring().toWideCharacter());
    EXPECT_EQ(nullptr, COLstring::toWideCharacter(nullptr));

    // An empty buffer object gives an empty wide text with its two spare characters.
    const auto empty = COLstring(0u, 'x').toWideCharacter();
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0, empty[0]);
    EXPECT_EQ(0, empty[1]);

    const COLstring string("a\xC3\xA9\xF0\x9D\x84\x9E\xFF");
    const auto wide = string.toWideCharacter();
    ASSERT_NE(nullptr, wide);
    EXPECT_TRUE(u"a\u00E9\U0001D11E\uFFFD" == std::u16string(wide.get())) << hex(wide.get());
    // The text takes five units: one for a, one for the accented e, two for the pair and one for
    // the replacement. So index 5 ends it and index 6 is the second spare zero.
    EXPECT_EQ(0, wide[6]); // room for two more characters, both zero
    const auto fromText = COLstring::toWideCharacter("");
    ASSERT_NE(nullptr, fromText);
    EXPECT_EQ(0, fromText[0]);

    // Back again: the wide form of a well-formed text gives the same text.
    const COLstring back(COLstring("x\xE2\x82\xACy").toWideCharacter().get());
    EXPECT_EQ("x\xE2\x82\xACy", text(back));
}

TEST(COLstringWide, ToBSTR) {
    EXPECT_EQ(nullptr, COLstring().toBSTR());
    EXPECT_EQ(nullptr, COLstring::toBSTR(nullptr));

    // The caller owns the result and frees it with PLTfreeString.
    PLTbstr empty = COLstring(0u, 'x').toBSTR();
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, PLTstringLen(empty));
    EXPECT_EQ(0, empty[0]);
    PLTfreeString(empty);

    PLTbstr string = COLstring("a\xF0\x9D\x84\x9E").toBSTR();
    ASSERT_NE(nullptr, string);
    // The length counts units without the terminator, which stands at index 3: one for a and two
    // for the pair.
    EXPECT_EQ(3u, PLTstringLen(string));
    EXPECT_TRUE(u"a\U0001D11E" == std::u16string(string, 3));
    EXPECT_EQ(0, string[3]);
    PLTfreeString(string);

    PLTbstr fromText = COLstring::toBSTR("\xC3\xA9");
    ASSERT_NE(nullptr, fromText);
    EXPECT_EQ(1u, PLTstringLen(fromText));
    EXPECT_EQ(u'\u00E9', fromText[0]);
    PLTfreeString(fromText);
}
