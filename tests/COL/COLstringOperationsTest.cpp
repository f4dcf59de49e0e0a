// Tests of the text operations of COLstring: comparison, search, ranges, splitting, stripping,
// substitution and concatenation.
#include "COLerror.h"
#include "COLstring.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Stands for "not found" in results and for "to the end" or "from the end" in arguments.
const uint32_t npos = COLstring::npos;

/// A string holding exactly these bytes (zero bytes included).
COLstring bytes(const std::string& text) {
    COLstring result;
    // This form of append is given the length, so zero bytes in the middle are kept; building from
    // a C string would stop at the first one.
    result.append(static_cast<uint32_t>(text.size()), text.data());
    return result;
}

/// The whole text of a string, zero bytes included.
std::string text(const COLstring& string) { return std::string(string.c_str(), string.size()); }

// A capacity of 0 marks a string without a buffer object. An empty string that has a buffer is a
// different state, although its text is the same.
bool hasBuffer(const COLstring& string) { return string.capacity() != 0; }

/// Runs the call and checks that it fails with the failed precondition of that text.
void expectPrecondition(const std::function<void()>& call, const std::string& condition) {
    try {
        call();
        ADD_FAILURE() << "no error for " << condition;
    } catch (const COLerror& error) {
        // Compares the full description, so the condition must be spelled as in the checked code,
        // spaces included.
        EXPECT_EQ("Failed  precondition:" + condition, error.Description());
        EXPECT_EQ(0x80000100u, error.Code());
    }
}

} // namespace

TEST(COLstringCompare, OrdersByUnsignedBytesUpToTheZeroByte) {
    struct Case {
        std::string left, right;
        int expected;
    } cases[] = {
        {"abc", "abc", 0},
        {"Z", "a", -1},
        {"a", "Z", 1},
        {"\xE9", "z", 1}, // unsigned: 0xE9 sorts after every ASCII byte
        {"ab", "abc", -1},
        {"abc", "ab", 1},
        {"", "a", -1},
        {"", "", 0},
        {std::string("ab\0x", 4), "ab", 0}, // the text ends at its zero byte
    };
    for (const Case& c : cases) {
        const COLstring left = bytes(c.left);
        EXPECT_EQ(c.expected, left.compare(bytes(c.right))) << c.left << " vs " << c.right;
        // Runs each case through the overload for plain text as well. There c_str() ends at the
        // zero byte by itself, while the overload above gets a string whose length goes beyond it.
        EXPECT_EQ(c.expected, left.compare(c.right.c_str())) << c.left << " vs text " << c.right;
    }
}

TEST(COLstringCompare, SharedEmptyAndNullCases) {
    const COLstring text("abc");
    // The copy shares the text of the original, so this pair and the string compared with itself
    // must give 0 without any difference in content being possible.
    const COLstring copy(text);
    EXPECT_EQ(0, text.compare(text));
    EXPECT_EQ(0, text.compare(copy));
    // No buffer object and an empty one hold the same (empty) text.
    EXPECT_EQ(0, COLstring().compare(COLstring(0u, 'x')));
    EXPECT_EQ(0, COLstring().compare(COLstring()));
    // The cast chooses the overload for plain text, where null is an error and does not count as
    // an empty text.
    expectPrecondition([&] { text.compare(static_cast<const char*>(nullptr)); }, "0 != ComparisonString");
}

TEST(COLstringCompare, IsWhitespace) {
    struct Case {
        std::string text;
        bool expected;
    } cases[] = {
        {"", true},
        {" \t\r\n", true},
        {" a ", false},
        {"\v", false},
        {std::string(" \0", 2), false}, // a zero byte inside the length is not a blank
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, bytes(c.text).isWhitespace()) << '"' << c.text << '"';
    }
    EXPECT_TRUE(COLstring().isWhitespace());
}

TEST(COLstringSearch, FindRfindAndFindLastOf) {
    // RfindLast is rfind called without a start, which searches from the end.
    enum Operation { Find, Rfind, RfindLast, FindLastOf };
    struct Case {
        Operation operation;
        std::string text;
        std::string argument;
        uint32_t start;
        uint32_t expected;
    } cases[] = {
        {Find, "abcb", "b", 0, 1},
        {Find, "abcb", "b", 2, 3},
        {Find, "abcb", "b", 4, npos},
        {Find, "abcb", "", 0, npos}, // an empty needle is never found
        {Find, "abcb", "x", 0, npos},
        {Find, "abab", "ab", 1, 2},
        {Find, "abcb", "b", 99, npos}, // a start past the end reads nothing
        {Find, "", "a", 0, npos},
        {Find, std::string("ab\0cb", 5), "cb", 0, npos}, // searches stop at the zero byte
        {Rfind, "abcb", "b", 2, 1},
        {Rfind, "abcb", "b", 3, 3},
        {Rfind, "abcb", "b", 99, 3},
        {Rfind, "abcb", "a", 0, 0},
        {Rfind, "abcb", "bc", 3, 1}, // only positions where the whole needle fits
        {Rfind, "abcb", "", npos, npos},
        {Rfind, "abc", "abcd", npos, npos},
        {Rfind, "abc", "x", npos, npos},
        {RfindLast, "abcb", "b", 0, 3},
        {RfindLast, "abcabc", "abc", 0, 3},
        {RfindLast, "", "b", 0, npos},
        {FindLastOf, "bca", "xb", 2, 0},
        {FindLastOf, "bca", "xb", 0, 0},
        {FindLastOf, "abc", "xb", 1, 1},
        {FindLastOf, "abc", "xb", npos, 1}, // npos looks from the last character
        {FindLastOf, "abcb", "cb", 99, 3},
        {FindLastOf, "abc", "xyz", npos, npos},
        {FindLastOf, "abc", "", npos, npos},
        {FindLastOf, "", "a", npos, npos},
    };
    for (const Case& c : cases) {
        const COLstring string = bytes(c.text);
        // The arguments hold no zero bytes, so building them from plain text loses nothing.
        const COLstring argument(c.argument.c_str());
        uint32_t result = 0;
        switch (c.operation) {
        case Find:
            result = string.find(argument, c.start);
            break;
        case Rfind:
            result = string.rfind(argument, c.start);
            break;
        case RfindLast:
            result = string.rfind(argument);
            break;
        case FindLastOf:
            result = string.find_last_of(argument, c.start);
            break;
        }
        EXPECT_EQ(c.expected, result) << "operation " << c.operation << " in \"" << c.text << "\" of \""
                                      << c.argument << "\" from " << c.start;
    }
    // The same searches on strings without a buffer object, which the table cannot produce through
    // bytes().
    EXPECT_EQ(npos, COLstring().rfind("b"));
    EXPECT_EQ(npos, COLstring().find("b", 0));
    EXPECT_EQ(npos, COLstring().find_last_of("b", npos));
}

namespace {

/// One change of a string: its starting text (null: a string without a buffer object), the
/// change, and the text and buffer state that must result.
struct ChangeCase {
    const char* name;
    const char* initial;
    // Gets the string by reference and changes it in place; any result the operation returns is
    // ignored.
    std::function<void(COLstring&)> change;
    const char* expected; // null: no buffer object
};

void checkChanges(const std::vector<ChangeCase>& cases) {
    for (const ChangeCase& c : cases) {
        // A null initial text takes the default constructor, which leaves the string without a
        // buffer object; "" would not test that state.
        COLstring string = c.initial ? COLstring(c.initial) : COLstring();
        // A copy shares the buffer object and must never see the change.
        const COLstring copy(string);
        c.change(string);
        if (c.expected) {
            EXPECT_EQ(c.expected, text(string)) << c.name;
            // The expected texts have no zero bytes inside, so their strlen is the right size. It
            // catches a change that moves the terminator but leaves the stored length wrong.
            EXPECT_EQ(std::strlen(c.expected), string.size()) << c.name;
        } else {
            EXPECT_FALSE(hasBuffer(string)) << c.name;
        }
        // The shared buffer has to be copied before the change, or this second string would change
        // along with the first.
        EXPECT_EQ(c.initial ? c.initial : "", text(copy)) << c.name;
    }
}

} // namespace

// The arguments of replace are the start and count of the part to drop, then the source text with
// the start and count of the part to put in. Replacing 1, 2 in "abcde" with 1, 1 of "XYZ" drops
// "bc" and puts in "Y", giving "aYde".
TEST(COLstringRanges, ReplaceAndRemove) {
    // The huge counts guard the end calculation: 2 + 0xFFFFFFFE wraps to 0 in 32 bits, so a plain
    // sum of start and count would seem to lie inside the text. The count has to be limited to
    // what is left. A start equal to the length still adds at the end, while one beyond it changes
    // nothing.
    checkChanges({
        {"replace middle", "abcde", [](COLstring& s) { s.replace(1, 2, "XYZ", 0, npos); }, "aXYZde"},
        {"replace to end", "abcde", [](COLstring& s) { s.replace(1, npos, "XYZ", 0, npos); }, "aXYZ"},
        {"replace with part", "abcde", [](COLstring& s) { s.replace(1, 2, "XYZ", 1, 1); }, "aYde"},
        {"replace with nothing", "abcde", [](COLstring& s) { s.replace(1, 2, "XYZ", 3, npos); }, "ade"},
        {"replace reaching end", "abcde", [](COLstring& s) { s.replace(3, 2, "X", 0, npos); }, "abcX"},
        {"replace at length", "abcde", [](COLstring& s) { s.replace(5, 0, "XY", 0, npos); }, "abcdeXY"},
        {"replace past length", "abcde", [](COLstring& s) { s.replace(6, 1, "XY", 0, npos); }, "abcde"},
        {"replace huge count", "abcde", [](COLstring& s) { s.replace(2, 0xFFFFFFFE, "X", 0, npos); }, "abX"},
        {"replace without buffer", nullptr, [](COLstring& s) { s.replace(0, 1, "XY", 0, npos); }, nullptr},
        {"remove middle", "abcde", [](COLstring& s) { s.remove(1, 2); }, "ade"},
        {"remove to end", "abcde", [](COLstring& s) { s.remove(1, npos); }, "a"},
        {"remove reaching end", "abcde", [](COLstring& s) { s.remove(3, 2); }, "abc"},
        {"remove huge count", "abcde", [](COLstring& s) { s.remove(3, 0xFFFFFFFE); }, "abc"},
        {"remove all", "abcde", [](COLstring& s) { s.remove(0, npos); }, ""},
        {"remove nothing", "abcde", [](COLstring& s) { s.remove(2, 0); }, "abcde"},
        {"remove past length", "abcde", [](COLstring& s) { s.remove(10, 2); }, "abcde"},
        {"remove without buffer", nullptr, [](COLstring& s) { s.remove(0, 1); }, nullptr},
    });
}

// The source is given as a text with a start and a count, and npos or a count that is too large
// means up to its end. For "hello" with 1, 2 that is "el", so inserting it at 1 in "ab" gives
// "aelb".
TEST(COLstringRanges, AppendPrependInsertAssign) {
    // Plain text ends at its zero byte even when the count reaches further, so "c\0d" with 3 adds
    // one character. An insert position past the end is moved to the end, so 99 acts like 4 in
    // "abcd". A null source changes nothing in these strings, which have a buffer; without one,
    // prepend and insert fail.
    checkChanges({
        {"append part", "ab", [](COLstring& s) { s.append("cdef", 1, 2); }, "abde"},
        {"append rest", "ab", [](COLstring& s) { s.append("cdef", 1, npos); }, "abdef"},
        {"append count past end", "ab", [](COLstring& s) { s.append("cdef", 1, 99); }, "abdef"},
        {"append stops at zero", "ab", [](COLstring& s) { s.append("c\0d", 0, 3); }, "abc"},
        {"append null", "ab", [](COLstring& s) { s.append(static_cast<const char*>(nullptr), 0, npos); },
         "ab"},
        {"append start past end", "ab", [](COLstring& s) { s.append("cd", 5, npos); }, "ab"},
        {"append string", "ab", [](COLstring& s) { s.append(COLstring("xyz"), 1, npos); }, "abyz"},
        {"append to empty", nullptr, [](COLstring& s) { s.append("xyz", 0, 2); }, "xy"},
        {"prepend part", "cd", [](COLstring& s) { s.prepend("abX", 0, 2); }, "abcd"},
        {"prepend string", "cd", [](COLstring& s) { s.prepend(COLstring("xab"), 1, npos); }, "abcd"},
        {"prepend null", "cd", [](COLstring& s) { s.prepend(static_cast<const char*>(nullptr), 0, npos); },
         "cd"},
        {"prepend to empty", nullptr, [](COLstring& s) { s.prepend("xyz", 1, npos); }, "yz"},
        {"insert middle", "abcd", [](COLstring& s) { s.insert(2, "XY", 0, npos); }, "abXYcd"},
        {"insert front", "abcd", [](COLstring& s) { s.insert(0, "XY", 0, npos); }, "XYabcd"},
        {"insert end", "abcd", [](COLstring& s) { s.insert(4, "XY", 0, npos); }, "abcdXY"},
        {"insert past end", "abcd", [](COLstring& s) { s.insert(99, "XY", 0, npos); }, "abcdXY"},
        {"insert part", "ab", [](COLstring& s) { s.insert(1, "hello", 1, 2); }, "aelb"},
        {"insert null", "ab", [](COLstring& s) { s.insert(1, static_cast<const char*>(nullptr), 0, npos); },
         "ab"},
        {"insert into empty", nullptr, [](COLstring& s) { s.insert(5, "XY", 0, npos); }, "XY"},
        {"insert string", "ad", [](COLstring& s) { s.insert(1, COLstring("bc"), 0, npos); }, "abcd"},
        {"assign", "ab", [](COLstring& s) { s.assign(3, 'x'); }, "xxx"},
        {"assign none", "ab", [](COLstring& s) { s.assign(0, 'x'); }, ""},
    });
}

TEST(COLstringRanges, ArgumentsMayBeTheStringItself) {
    // The source lies in the buffer that is being changed, so its text has to be taken before it
    // is moved, overwritten or released. Inserting "abc" into itself at 1 gives a + abc + bc, that
    // is "aabcbc"; reading it after the tail has moved would give something else. The copy that
    // checkChanges holds makes the buffer shared in these cases.
    checkChanges({
        {"append self", "abc", [](COLstring& s) { s.append(s, 1, npos); }, "abcbc"},
        {"append own text", "abc", [](COLstring& s) { s.append(s.c_str(), 0, 2); }, "abcab"},
        {"prepend self", "abc", [](COLstring& s) { s.prepend(s, 0, npos); }, "abcabc"},
        {"insert self", "abc", [](COLstring& s) { s.insert(1, s, 0, npos); }, "aabcbc"},
        {"insert own text", "abc", [](COLstring& s) { s.insert(1, s.c_str(), 1, 1); }, "abbc"},
        {"replace with self", "abc", [](COLstring& s) { s.replace(0, 1, s, 0, npos); }, "abcbc"},
    });
    // An unshared string with room appends its own text in place.
    COLstring roomy("abc");
    // No copy exists here, so the buffer can be extended where it is. The source must be limited
    // to the 3 characters it had at the start, because the first one appended overwrites its
    // terminator.
    roomy.append(roomy.c_str(), 0, npos);
    EXPECT_EQ("abcabc", text(roomy));
}

TEST(COLstringRanges, FailuresLeaveTheStringUnchanged) {
    // Has no buffer object, the state in which a null source is an error for prepend and insert.
    COLstring empty;
    expectPrecondition([&] { empty.prepend(static_cast<const char*>(nullptr), 0, npos); },
                       "0 != SourceString");
    expectPrecondition([&] { empty.insert(0, static_cast<const char*>(nullptr), 0, npos); },
                       "0 != SourceString");
    // The failed calls must not leave an empty buffer behind.
    EXPECT_FALSE(hasBuffer(empty));
    COLstring string("abc");
    // The start 3 is one past the length of "ab". Append ignores such a start, but prepend and
    // insert refuse it; a start equal to the length is still allowed by the condition.
    expectPrecondition([&] { string.prepend("ab", 3, npos); }, "StartIndex <= SourceLength");
    expectPrecondition([&] { string.insert(1, "ab", 3, 1); }, "StartIndex <= SourceLength");
    EXPECT_EQ("abc", text(string));
}

TEST(COLstringRanges, Substr) {
    const COLstring string("abcdef");
    EXPECT_EQ("cde", text(string.substr(2, 3)));
    EXPECT_EQ("cdef", text(string.substr(2, npos)));
    // The whole text shares the buffer object.
    EXPECT_EQ(string.c_str(), string.substr(0, npos).c_str());
    // Starting at the length leaves no characters, and the result then has no buffer object at
    // all.
    EXPECT_FALSE(hasBuffer(string.substr(6, 1)));
}

TEST(COLstringSplit, SplitRsplitAndSplitAtIndex) {
    // AtIndex uses the index column and the other two the separator column; the column that is not
    // used holds 0 or null.
    enum Operation { Split, Rsplit, AtIndex };
    struct Case {
        Operation operation;
        const char* text;
        const char* separator;
        uint32_t index;
        const char* first;
        const char* second;
    } cases[] = {
        {Split, "a=b=c", "=", 0, "a", "b=c"},
        {Rsplit, "a=b=c", "=", 0, "a=b", "c"},
        {Split, "abc", "=", 0, "abc", ""},
        {Rsplit, "abc", "=", 0, "", "abc"},
        {Split, "a==b==c", "==", 0, "a", "b==c"},
        {Rsplit, "a==b==c", "==", 0, "a==b", "c"},
        {Split, "=a", "=", 0, "", "a"},
        {Split, "a=", "=", 0, "a", ""},
        {Rsplit, "a=", "=", 0, "a", ""},
        {Split, "abc", "", 0, "abc", ""},
        {Rsplit, "abc", "", 0, "", "abc"}, // an empty separator must not loop
        {Split, "abc", nullptr, 0, "abc", ""},
        {Split, "", "=", 0, "", ""},
        {AtIndex, "abcdef", nullptr, 3, "abc", "def"},
        {AtIndex, "abcdef", nullptr, 0, "", "abcdef"},
        {AtIndex, "abcdef", nullptr, 6, "abcdef", ""},
        {AtIndex, "abcdef", nullptr, 7, "abcdef", ""},
    };
    for (const Case& c : cases) {
        const COLstring string(c.text);
        // The old contents show that both parts are written in each case, even when the result is
        // empty.
        COLstring first("old"), second("old");
        switch (c.operation) {
        case Split:
            string.split(first, second, c.separator);
            break;
        case Rsplit:
            string.rsplit(first, second, c.separator);
            break;
        case AtIndex:
            string.splitAtIndex(first, second, c.index);
            break;
        }
        // Leaves out the separator, which is null in some cases and could not be added to a
        // std::string.
        const std::string label = std::to_string(c.operation) + " of \"" + c.text + "\"";
        EXPECT_EQ(c.first, text(first)) << label;
        EXPECT_EQ(c.second, text(second)) << label;
        EXPECT_EQ(c.text, text(string)) << label;
    }
}

TEST(COLstringSplit, TheStringMayReceiveAPart) {
    COLstring string("key=value");
    COLstring value;
    // The string is both the source and the receiver of the first part, so "value" has to be taken
    // out before "key" replaces the text. Below, the same is done with the second part.
    string.split(string, value, "=");
    EXPECT_EQ("key", text(string));
    EXPECT_EQ("value", text(value));

    string = "key=value";
    COLstring key;
    string.rsplit(key, string, "=");
    EXPECT_EQ("key", text(key));
    EXPECT_EQ("value", text(string));
}

TEST(COLstringChange, Strip) {
    struct Case {
        const char* text;
        COLstring::StripType type;
        const char* expected;
    } cases[] = {
        {"xxabxx", COLstring::StripLeading, "abxx"},
        {"xxabxx", COLstring::StripTrailing, "xxab"},
        {"xxabxx", COLstring::StripBoth, "ab"},
        {"xxx", COLstring::StripLeading, ""},
        {"xxx", COLstring::StripTrailing, ""},
        {"xxx", COLstring::StripBoth, ""},
        {"axa", COLstring::StripBoth, "axa"},
        {"x", COLstring::StripTrailing, ""},
        {"", COLstring::StripBoth, ""},
    };
    for (const Case& c : cases) {
        const COLstring string(c.text);
        const char character = 'x';
        const COLstring result = string.strip(c.type, character);
        EXPECT_EQ(c.expected, text(result)) << c.text << " type " << c.type;
        // Strip returns a new string and leaves its own text alone, unlike stripAll below, which
        // works in place.
        EXPECT_EQ(c.text, text(string));
    }
    // Nothing to strip: the result shares the text.
    const COLstring string("ab");
    EXPECT_EQ(string.c_str(), string.strip(COLstring::StripBoth, 'x').c_str());
}

TEST(COLstringChange, StripAllSubCharAndCase) {
    // stripAll removes the character wherever it stands, so "a-b--c" becomes "abc". The cases
    // where nothing matches, or where no buffer object exists, must come out in the state they
    // went in.
    checkChanges({
        {"stripAll", "a-b--c", [](COLstring& s) { s.stripAll('-'); }, "abc"},
        {"stripAll everything", "---", [](COLstring& s) { s.stripAll('-'); }, ""},
        {"stripAll nothing", "abc", [](COLstring& s) { s.stripAll('-'); }, "abc"},
        {"stripAll without buffer", nullptr, [](COLstring& s) { s.stripAll('-'); }, nullptr},
        {"subChar", "a.b.c", [](COLstring& s) { s.subChar('.', '/'); }, "a/b/c"},
        {"subChar nothing", "abc", [](COLstring& s) { s.subChar('.', '/'); }, "abc"},
        {"upper", "Hello, World 1!", [](COLstring& s) { s.toUpperCase(); }, "HELLO, WORLD 1!"},
        {"lower", "Hello, World 1!", [](COLstring& s) { s.toLowerCase(); }, "hello, world 1!"},
        {"upper without buffer", nullptr, [](COLstring& s) { s.toUpperCase(); }, nullptr},
    });
    // Zero bytes inside the length are characters like any other.
    COLstring zeros = bytes(std::string("a\0b\0", 4));
    // Two of the 4 bytes go. As text() copies by size(), a zero byte left behind or a wrong length
    // would show in the comparison.
    zeros.stripAll('\0');
    EXPECT_EQ("ab", text(zeros));
    zeros = bytes(std::string("a\0b", 3));
    zeros.subChar('\0', '-');
    EXPECT_EQ("a-b", text(zeros));
}

TEST(COLstringChange, Substrreplace) {
    struct Case {
        const char* text;
        const char* search;
        const char* replacement;
        const char* expected;
        uint32_t count;
    } cases[] = {
        {"abcabd", "ab", "x", "xcxd", 2},   {"aaa", "aa", "b", "ba", 1}, // matches do not overlap
        {"abc", "", "x", "abc", 0},         {"abc", "z", "y", "abc", 0},
        {"abc", "b", "bb", "abbc", 1}, // the replacement is not searched again
        {"abab", "ab", "", "", 2},          {"abc", "abc", "xyz", "xyz", 1},
        {"a.b.c", ".", "::", "a::b::c", 2},
    };
    for (const Case& c : cases) {
        COLstring string(c.text);
        const COLstring copy(string);
        // The result is the number of replacements, not the new length.
        EXPECT_EQ(c.count, string.substrreplace(c.search, c.replacement)) << c.text << " " << c.search;
        EXPECT_EQ(c.expected, text(string)) << c.text << " " << c.search;
        // The copy shares the text at first, so the replacement has to be made in a buffer of the
        // string's own.
        EXPECT_EQ(c.text, text(copy));
    }
}

TEST(COLstringChange, SubstrreplaceGrowsAcrossBufferSizesAndTakesItselfAsArgument) {
    // Each of the 300 characters becomes two, so the text doubles to 600 and cannot stay in the
    // space it began with.
    COLstring string(std::string(300, '|').c_str());
    EXPECT_EQ(300u, string.substrreplace("|", "<>"));
    EXPECT_EQ(600u, string.size());
    EXPECT_EQ(npos, string.find("|", 0));
    EXPECT_EQ(0u, string.find("<><>", 0));

    COLstring self("abc");
    // The search text is the string being changed. It matches once, as a whole, and has to stay
    // readable until the search is over.
    EXPECT_EQ(1u, self.substrreplace(self, "x"));
    EXPECT_EQ("x", text(self));
    self = "ab";
    // The replacement is the string as it was before the call: the b in "ab" becomes "ab", which
    // gives "aab". Reading it while the text changes would mix old and new characters.
    EXPECT_EQ(1u, self.substrreplace("b", self));
    EXPECT_EQ("aab", text(self));

    COLstring empty;
    EXPECT_EQ(0u, empty.substrreplace("a", "b"));
    EXPECT_EQ("", text(empty));
}

TEST(COLstringConcatenation, EveryForm) {
    const COLstring ab("ab"), cd("cd");
    EXPECT_EQ("xab", text("x" + ab));
    EXPECT_EQ("abx", text(ab + "x"));
    EXPECT_EQ("xab", text('x' + ab));
    EXPECT_EQ("abx", text(ab + 'x'));
    EXPECT_EQ("abcd", text(ab + cd));
    // Null on the left counts as an empty text, while null on the right is a failed precondition,
    // as checked further down.
    EXPECT_EQ("ab", text(static_cast<const char*>(nullptr) + ab));
    EXPECT_EQ("ab", text(COLstring() + ab));
    EXPECT_EQ("ab", text(ab + COLstring()));
    // The operands are used several times above, and neither may have been changed by it.
    EXPECT_EQ("ab", text(ab));
    EXPECT_EQ("cd", text(cd));
    // The cast to void drops the result on purpose, as only the error matters.
    expectPrecondition([&] { (void)(ab + static_cast<const char*>(nullptr)); }, "SourceString != 0");
    // Long enough to leave the fixed-size buffers.
    const COLstring long1(std::string(200, 'a').c_str()), long2(std::string(200, 'b').c_str());
    EXPECT_EQ(std::string(200, 'a') + std::string(200, 'b'), text(long1 + long2));
}
