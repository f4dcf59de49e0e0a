// XMLiosFilterTest.cpp - the tag, attribute-value and element-text filters, UTF-8 included.
#include "XMLiosAttributeDataFilter.h"
#include "XMLiosDataFilter.h"
#include "XMLiosTagFilter.h"
#include "XMLtestRecorder.h"

#include "COLstring.h"
#include "COLtestSupport.h"
#include "TestWellFormedXml.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

std::string text(const COLstring& string) { return std::string(string.c_str(), string.size()); }

/// The output of a fresh filter of kind F given the input in pieces cut at the offsets.
template <class F>
std::string filtered(const std::string& input, const std::vector<size_t>& cuts = {}) {
    COLstring out;
    F filter(&out);
    size_t start = 0;
    for (size_t cut : cuts) {
        filter.write(input.data() + start, static_cast<uint32_t>(cut - start));
        start = cut;
    }
    filter.write(input.data() + start, static_cast<uint32_t>(input.size() - start));
    filter.endValue();
    return text(out);
}

std::string tagFiltered(const std::string& input, char excluded) {
    COLstring out;
    XMLiosTagFilter filter(excluded, &out);
    filter.write(input.data(), static_cast<uint32_t>(input.size()));
    return text(out);
}

struct Case {
    std::string Input;
    std::string Expected;
};

} // namespace

TEST(XMLiosTagFilter, KeepsNameCharacters) {
    const struct {
        std::string Input;
        char Excluded;
        std::string Expected;
    } cases[] = {
        {"ns::Type", '.', "ns__Type"},
        {"a;b", '.', "a_b"},
        {"a.b", '.', "ab"},
        {"a.b", '-', "a.b"},
        {"Az_09.x", '\0', "Az_09.x"},
        {"a b-c<d>&\"e'\t", '.', "abcde"}, // everything else is dropped
        {"na\xC3\xA9me", '.', "name"},     // so are bytes 0x80 to 0xFF
        {"a:b", ':', "ab"},                // the excluded character wins over its own rule
        {std::string("x\0y", 3), '.', "xy"},
        {"9lives", '.', "9lives"}, // the digit rule belongs to the stream
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.Expected, tagFiltered(c.Input, c.Excluded)) << c.Input;
    }
}

TEST(XMLiosTagFilter, SetExcludedCharacterGivesTheOldOneItsRuleBack) {
    COLstring out;
    XMLiosTagFilter filter('.', &out);
    filter.setExcludedCharacter('-');
    filter.write("a.b-c", 5);
    EXPECT_EQ("a.bc", text(out));

    out.clear();
    filter.setExcludedCharacter(':');
    filter.write("a:b-c", 5);
    EXPECT_EQ("abc", text(out)) << "'-' goes back to its ordinary rule (dropped), not to a copy";

    out.clear();
    filter.setExcludedCharacter('.');
    filter.write("a:b.c<", 6);
    EXPECT_EQ("a_bc", text(out)) << "':' becomes '_' again, not itself";
}

TEST(XMLiosAttributeDataFilter, EscapesValues) {
    const Case cases[] = {
        {"x  y", "x &#x20;y"},
        {" \t ", " &#x09;&#x20;"},
        {"a & b", "a &amp; b"}, // "&" ends the run of blanks, as every byte but a blank does
        {"   ", " &#x20;&#x20;"},
        {" a  ", " a &#x20;"},
        {"a>b", "a>b"},
        {"a<b", "a&lt;b"},
        {"\"it's\"", "&quot;it&apos;s&quot;"},
        {"\r\n", "&#x0D;&#x0A;"},
        {"\x7F", "\x7F"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.Expected, filtered<XMLiosAttributeDataFilter>(c.Input)) << c.Input;
    }
}

TEST(XMLiosAttributeDataFilter, BlankRuleStartsAfreshWithEachValue) {
    COLstring out;
    XMLiosAttributeDataFilter filter(&out);
    filter.write("a ", 2);
    filter.write(" b ", 3); // the blank before still counts within one value
    filter.endValue();
    filter.write(" c", 2);
    EXPECT_EQ("a &#x20;b  c", text(out));
}

TEST(XMLiosDataFilter, EscapesText) {
    const Case cases[] = {
        {"a>b", "a&gt;b"},
        {"a & b", "a &amp; b"},
        {"<x>", "&lt;x&gt;"},
        {"x  y", "x  y"}, // blanks stay in text
        {"\"'", "&quot;&apos;"},
        {"a\tb\r\nc", "a&#x09;b&#x0D;&#x0A;c"},
        {"plain text", "plain text"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.Expected, filtered<XMLiosDataFilter>(c.Input)) << c.Input;
    }
}

TEST(XMLiosDataFilter, WithoutNextSinkFailsOnWrite) {
    XMLiosDataFilter filter;
    expectPrecondition("pNext != 0", [&] { filter.write("a", 1); });
    COLstring out;
    filter.setNext(&out);
    filter.write("a&", 2);
    EXPECT_EQ("a&amp;", text(out));
}

// The UTF-8 rule is the same in attribute values and element text.
TEST(XMLiosFilterUtf8, SequencesCopiedOtherHighBytesReferenced) {
    const Case cases[] = {
        {"caf\xC3\xA9", "caf\xC3\xA9"},                   // two bytes
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},                 // three
        {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},       // four
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},                 // U+FFFD is a character
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},         // U+10FFFF, the last one
        {"caf\xE9", "caf&#xE9;"},                         // a lone Latin-1 byte
        {"\xE2\x82", "&#xE2;&#x82;"},                     // cut by the end of the value
        {"\xE2\x82x", "&#xE2;&#x82;x"},                   // cut by an ASCII byte
        {"\xC3\xC3\xA9", "&#xC3;\xC3\xA9"},               // cut by a new lead byte
        {"\x80\xBF", "&#x80;&#xBF;"},                     // continuation bytes alone
        {"\xC0\xAF", "&#xC0;&#xAF;"},                     // overlong
        {"\xE0\x80\xAF", "&#xE0;&#x80;&#xAF;"},           // overlong
        {"\xED\xA0\x80", "&#xED;&#xA0;&#x80;"},           // a surrogate
        {"\xF4\x90\x80\x80", "&#xF4;&#x90;&#x80;&#x80;"}, // beyond U+10FFFF
        {"\xF5\xFF", "&#xF5;&#xFF;"},
        {"\xEF\xBF\xBE\xEF\xBF\xBF", "&#xEF;&#xBF;&#xBE;&#xEF;&#xBF;&#xBF;"}, // not XML characters
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.Expected, filtered<XMLiosAttributeDataFilter>(c.Input)) << c.Input;
        EXPECT_EQ(c.Expected, filtered<XMLiosDataFilter>(c.Input)) << c.Input;
    }
}

TEST(XMLiosFilterUtf8, SequenceSplitAcrossWritesIsJudgedWhole) {
    // Every split of every piece of text gives what one write gives: sequences, broken ones,
    // blanks and entities alike.
    const std::string inputs[] = {
        "\xC3\xA9",       "a\xE2\x82\xAC b",      "\xF0\x9F\x98\x80",
        "x\xF0\x9F\x98y", "\xE2\x82\xE2\x82\xAC", "a  &\xC3 \xA9\xE9",
    };
    for (const std::string& input : inputs) {
        const std::string attribute = filtered<XMLiosAttributeDataFilter>(input);
        const std::string data = filtered<XMLiosDataFilter>(input);
        for (size_t cut = 1; cut < input.size(); ++cut) {
            EXPECT_EQ(attribute, filtered<XMLiosAttributeDataFilter>(input, {cut})) << input << " at " << cut;
            EXPECT_EQ(data, filtered<XMLiosDataFilter>(input, {cut})) << input << " at " << cut;
        }
        std::vector<size_t> everyByte;
        for (size_t cut = 1; cut < input.size(); ++cut) {
            everyByte.push_back(cut);
        }
        EXPECT_EQ(attribute, filtered<XMLiosAttributeDataFilter>(input, everyByte)) << input;
        EXPECT_EQ(data, filtered<XMLiosDataFilter>(input, everyByte)) << input;
    }
    EXPECT_EQ("\xF0\x9F\x98\x80", filtered<XMLiosDataFilter>("\xF0\x9F\x98\x80", {1, 2, 3}));
    EXPECT_EQ("&#xF0;&#x9F;&#x98;A", filtered<XMLiosDataFilter>("\xF0\x9F\x98"
                                                                "A",
                                                                {1, 2, 3}));
}

TEST(XMLiosFilterUtf8, EndValueWritesAnUnfinishedSequence) {
    COLstring out;
    XMLiosDataFilter filter(&out);
    filter.write("\xC3", 1);
    EXPECT_EQ("", text(out)) << "held back: the next write may complete it";
    filter.endValue();
    filter.write("\xA9", 1);
    EXPECT_EQ("&#xC3;&#xA9;", text(out));
}

// What the filters write reads back, through expat, as exactly what they were given; bytes that
// are not UTF-8 still give a well-formed document.
TEST(XMLiosFilter, OutputReadsBackUnchanged) {
    const std::string values[] = {
        "plain",
        "x  y",
        "  lead and trail  ",
        " \t ",
        "a & b <c> \"d\" 'e'",
        "line\r\nnext",
        "cr\ronly",
        "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
        "&amp; stays text",
        "]]> too",
    };
    for (const std::string& value : values) {
        const std::string document = "<a v=\"" + filtered<XMLiosAttributeDataFilter>(value) + "\">" +
                                     filtered<XMLiosDataFilter>(value) + "</a>";
        XMLtestRecorder recorder;
        recorder.parseInPieces(document, {});
        EXPECT_EQ((std::vector<std::string>{"[a v=" + value + "]", "{" + value + "}", "[/a]"}),
                  recorder.Events)
            << document;
    }
    const std::string broken = "\xE9\xC3\x28\xED\xA0\x80\xEF\xBF\xBF\xF8";
    const std::string document = "<a v=\"" + filtered<XMLiosAttributeDataFilter>(broken) + "\">" +
                                 filtered<XMLiosDataFilter>(broken) + "</a>";
    std::string error;
    EXPECT_TRUE(isWellFormedXml(document, &error)) << error;
}

// Written raw, a TAB in an attribute value comes back as a blank: the reason for "&#x09;".
TEST(XMLiosFilter, RawWhitespaceInAttributeWouldNotSurvive) {
    XMLtestRecorder recorder;
    recorder.parseInPieces("<a v=\"x\ty\r\nz\" w=\"x&#x09;y\"/>", {});
    EXPECT_EQ((std::vector<std::string>{"[a v=x y z w=x\ty]", "[/a]"}), recorder.Events);
}

// The shared tables are built on first use, possibly by several threads at once.
TEST(XMLiosFilterThreads, FiltersOnSeveralThreads) {
    const std::string input = "a  & b > \xC3\xA9\xE9 \t";
    const std::string expectedAttribute = "a &#x20;&amp; b > \xC3\xA9&#xE9; &#x09;";
    const std::string expectedData = "a  &amp; b &gt; \xC3\xA9&#xE9; &#x09;";
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (size_t t = 0; t < failures.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                if (filtered<XMLiosAttributeDataFilter>(input) != expectedAttribute ||
                    filtered<XMLiosDataFilter>(input) != expectedData ||
                    tagFiltered("ns::a.b", '.') != "ns__ab") {
                    ++failures[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(std::vector<int>(failures.size(), 0), failures);
}
