// Tests of the checks on names and relative paths that come from outside.
#include "FILcontained.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// A string that holds a zero byte.
COLstring withZero(const char* before, const char* after) {
    COLstring text(before);
    // The explicit count is what brings the zero byte in, because += with C text stops before the
    // terminator. withZero("a", "/b") therefore holds a, zero, /, b.
    text.append(1, "");
    text += after;
    return text;
}

} // namespace

TEST(FILcontained, PlainNames) {
    struct Case {
        COLstring name;
        bool plain;
    } cases[] = {
        {"message.hl7", true},
        {".hidden", true},
        {"a..b", true},
        {"", false},
        {".", false},
        {"..", false},
        {"dir/name", false},
        {"dir\\name", false},
        {"/etc", false},
        // A zero byte would hide what follows it from the file system.
        {withZero("a", "/b"), false},
    };
    for (const Case& c : cases) {
        // c_str() ends at the first zero byte, so a failure of the last case prints just "a".
        EXPECT_EQ(c.plain, FILisPlainName(c.name)) << c.name.c_str();
    }
}

// The path is worked out part by part. "a/./b/../c.html" drops ".", lets ".." take b and leaves
// a/c.html, while "a/../../x" is refused because its second ".." has nothing left to take.
// "../docs2/x" would land on a sibling that shares the text "/srv/docs", which a bare prefix
// comparison would let through.
TEST(FILcontained, ResolvedBelowTheBase) {
    struct Case {
        const char* base;
        const char* relative;
        const char* expected; // null: refused
    } cases[] = {
        {"/srv/docs", "index.html", "/srv/docs/index.html"},
        {"/srv/docs/", "/a/b.html", "/srv/docs/a/b.html"},
        {"/srv/docs", "a\\b.html", "/srv/docs/a/b.html"},
        {"/srv/docs", "a/./b/../c.html", "/srv/docs/a/c.html"},
        {"/srv/docs", "a/", "/srv/docs/a/"},
        {"/srv/docs", "", "/srv/docs/"},
        {"/srv/docs", "a/..", "/srv/docs/"},
        {"/srv/docs", "..", nullptr},
        {"/srv/docs", "../docs2/x", nullptr},
        {"/srv/docs", "a/../../x", nullptr},
        {"/srv/docs", "\\..\\x", nullptr},
        {"/srv/docs", "/../etc/passwd", nullptr},
        {"", "x", nullptr},
    };
    for (const Case& c : cases) {
        // The preset text shows that a refusal leaves the output alone.
        COLstring out("untouched");
        const bool resolved = FILresolveContained(c.base, c.relative, out);
        EXPECT_EQ(c.expected != nullptr, resolved) << c.base << " + " << c.relative;
        EXPECT_STREQ(c.expected ? c.expected : "untouched", out.c_str()) << c.base << " + " << c.relative;
    }
    COLstring out;
    // Cut at its zero byte this would be a harmless "x", so the refusal shows that the full length
    // is examined.
    EXPECT_FALSE(FILresolveContained("/srv", withZero("x", "/../.."), out));
}
