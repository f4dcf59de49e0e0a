// PARtokenizerTest.cpp - the token streams of the tokenizer and its delimiter tables.
#include "PARtokenizer.h"
#include "PARdelimiterActionTable.h"

#include "COLerror.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using Tokens = std::vector<std::pair<uint32_t, std::string>>;

// The position in the list decides the token type: 1 is text, so the entry at index i gets type i
// + 2. Here '^' stands at index 2 and gives 4.
const std::vector<char> Hl7List{'\r', '|', '^', '~', '&'};

/// Every token of the text as (type, text); delimiter tokens have empty text.
Tokens scan(PARtokenizer& tokenizer, std::string text) {
    // The text comes in by value because the scan writes into it. The order is reset, start, then
    // next until it returns false.
    PARtoken token;
    tokenizer.reset(token);
    tokenizer.start(&text[0], token);
    Tokens tokens;
    while (tokenizer.next(token)) {
        // The token only refers to the scanned buffer, which is gone when this function returns,
        // so its bytes are copied out here.
        tokens.emplace_back(token.Type, std::string(token.Start, token.Length));
    }
    // An ended stream stays ended.
    EXPECT_FALSE(tokenizer.next(token));
    return tokens;
}

} // namespace

// Each delimiter is preceded by a text token, even an empty one. "|A||B\r" has four delimiters and
// so gives eight tokens, with empty texts before the first and third delimiters.
TEST(PARtokenizer, TokenStreams) {
    struct Case {
        std::string Text;
        Tokens Expected;
    } cases[] = {
        {"|A||B\r", {{1, ""}, {3, ""}, {1, "A"}, {3, ""}, {1, ""}, {3, ""}, {1, "B"}, {2, ""}}},
        // The text after the last delimiter is never delivered.
        {"|A", {{1, ""}, {3, ""}}},
        {"", {}},
        {"A^B|D", {{1, "A"}, {4, ""}, {1, "B"}, {3, ""}}},
        {"~&\r", {{1, ""}, {5, ""}, {1, ""}, {6, ""}, {1, ""}, {2, ""}}},
        // The escape character is an ordinary byte.
        {"|A\\F\\B|", {{1, ""}, {3, ""}, {1, "A\\F\\B"}, {3, ""}}},
        // Bytes above 0x7F are text, one at a time (UTF-8 "é").
        {"\xC3\xA9|", {{1, "\xC3\xA9"}, {3, ""}}},
        // A scan ends at the first NUL.
        {std::string("A|B\0|C|", 7), {{1, "A"}, {3, ""}}},
    };
    // One tokenizer serves each case in turn, so a scan must not depend on where the previous one
    // stopped, whether at a delimiter or in undelivered text.
    PARtokenizer tokenizer;
    tokenizer.setDelimiters(Hl7List);
    for (const Case& c : cases) {
        EXPECT_EQ(c.Expected, scan(tokenizer, c.Text)) << c.Text;
    }
}

TEST(PARtokenizer, OverwritesDelimitersInTheScannedText) {
    PARtokenizer tokenizer;
    tokenizer.setDelimiters(Hl7List);
    std::string text = "A|B^C";
    PARtoken token;
    tokenizer.reset(token);
    tokenizer.start(&text[0], token);
    while (tokenizer.next(token)) {
    }
    // Each delimiter becomes a NUL, which ends the text before it in place. The explicit length 5
    // is needed, since a plain literal would stop at the first NUL.
    EXPECT_EQ(std::string("A\0B\0C", 5), text);
    // The scanned text no longer holds the delimiter, but the table still tells which character
    // was met last.
    EXPECT_EQ('^', tokenizer.table(0)->lastDelimiter());
}

// A new tokenizer already has a filled table 0, usable without setDelimiters. Its order differs
// from Hl7List: '~' is 4 and '^' is 5 here, the other way round there.
TEST(PARtokenizer, DefaultTableAndTables) {
    PARtokenizer tokenizer;
    PARdelimiterActionTable* table = tokenizer.table(0);
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(0u, table->index());
    EXPECT_STREQ("NamelessActionTable", table->name().c_str());
    EXPECT_TRUE(table->isFilled());
    // The default list: CR, "|", "~", "^", "&".
    const std::pair<char, uint32_t> numbers[] = {{'\r', 2}, {'|', 3}, {'~', 4}, {'^', 5},
                                                 {'&', 6},  {'A', 1}, {'\0', 0}};
    for (const auto& n : numbers) {
        EXPECT_EQ(n.second, table->delimiterNumber(static_cast<unsigned char>(n.first))) << int(n.first);
    }
    // Tables are found by their own index, not by the order of adding. After table 3 is added, 1
    // and 2 remain gaps that give null.
    EXPECT_EQ(nullptr, tokenizer.table(1));
    tokenizer.addTable(std::make_unique<PARdelimiterActionTable>(3, "Third"));
    EXPECT_EQ(nullptr, tokenizer.table(1));
    EXPECT_EQ(nullptr, tokenizer.table(2));
    ASSERT_NE(nullptr, tokenizer.table(3));
    EXPECT_STREQ("Third", tokenizer.table(3)->name().c_str());
    EXPECT_FALSE(tokenizer.table(3)->isFilled());
    // Adding a table must not move or replace the existing one, so the pointer taken earlier still
    // holds.
    EXPECT_EQ(table, tokenizer.table(0));
}

TEST(PARdelimiterActionTable, Actions) {
    PARdelimiterActionTable table;
    // Where char is signed, '\xE9' is negative, yet it must land in the same entry as the unsigned
    // byte 0xE9 looked up below. As the third in the list it gets number 4.
    table.setDelimiters({'\r', '|', '\xE9'});
    EXPECT_EQ(PARdelimiterActionTable::eEnd, table.action(0));
    EXPECT_EQ(PARdelimiterActionTable::eByte, table.action('A'));
    EXPECT_EQ(PARdelimiterActionTable::eByte, table.action(0x7F));
    EXPECT_EQ(PARdelimiterActionTable::eMultibyte, table.action(0x80));
    EXPECT_EQ(PARdelimiterActionTable::eDelimiter, table.action('|'));
    // A delimiter above 0x7F is still a delimiter.
    EXPECT_EQ(PARdelimiterActionTable::eDelimiter, table.action(0xE9));
    EXPECT_EQ(4u, table.delimiterNumber(0xE9));
    EXPECT_EQ(1u, table.delimiterNumber(0xFF));
}

// A refused list must leave the table as it was, not half filled. The last case repeats both '^'
// and '~', and the error names '~' because the check runs from the end.
TEST(PARdelimiterActionTable, RepeatedDelimitersKeepThePreviousTable) {
    struct Case {
        std::vector<char> List;
        const char* Error;
    } cases[] = {
        {{'\r', '|', '^', '~', '|'}, "Delimiter characters cannot match - delimiter | is repeated."},
        {{'\r', '|', '\r', '~', '&'}, "Delimiter characters cannot match - delimiter \r is repeated."},
        // The later entries are checked from the last one down.
        {{'\r', '^', '^', '~', '~'}, "Delimiter characters cannot match - delimiter ~ is repeated."},
    };
    PARtokenizer tokenizer;
    tokenizer.setDelimiters({'\r', '#', '^', '~', '&'});
    for (const Case& c : cases) {
        try {
            tokenizer.setDelimiters(c.List);
            ADD_FAILURE() << c.Error;
        } catch (const COLerror& error) {
            EXPECT_STREQ(c.Error, error.Description());
            EXPECT_EQ(0x80000100u, error.Code());
        }
        // Still split by the list with '#': '|' stays inside the text "B|C", and '^' is type 4.
        EXPECT_EQ((Tokens{{1, "A"}, {3, ""}, {1, "B|C"}, {4, ""}}), scan(tokenizer, "A#B|C^"));
    }
}

// Listing NUL as a delimiter must not take away its role as the end, or a scan would run past the
// buffer. "B" has no delimiter after it and so is not delivered.
TEST(PARdelimiterActionTable, NulInTheListStillEndsTheText) {
    PARtokenizer tokenizer;
    tokenizer.setDelimiters({'\r', '|', '\0'});
    EXPECT_EQ(PARdelimiterActionTable::eEnd, tokenizer.table(0)->action(0));
    EXPECT_EQ((Tokens{{1, "A"}, {3, ""}}), scan(tokenizer, "A|B"));
}
