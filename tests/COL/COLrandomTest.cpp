// Tests of the bounded random numbers and the upper-case helper.
#include "COLrandom.h"
#include "COLerror.h"
#include "COLtoUpper.h"

#include <gtest/gtest.h>
#include <set>

TEST(COLrandom, StaysBelowTheMaximum) {
    COLrandomize();
    std::set<uint32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        // With a maximum of 1 the only value left is 0, the lower edge of the range.
        EXPECT_EQ(0u, COLrandom(1));
        const uint32_t value = COLrandom(7);
        EXPECT_LT(value, 7u);
        seen.insert(value);
        // 0x7ffe is the largest maximum accepted; the next test shows that 0x7fff is refused.
        EXPECT_LT(COLrandom(0x7ffe), 0x7ffeu);
    }
    // All of 0 to 6 must have appeared. With even draws, the chance of missing one of seven values
    // in 2000 tries is practically nil, so a failure points to a value that cannot be reached.
    EXPECT_EQ(7u, seen.size());
}

TEST(COLrandom, MaximumOutOfRangeIsAFailedPrecondition) {
    struct Case {
        uint32_t max;
        const char* expected;
    } cases[] = {
        {0x7fff, "Failed  precondition:Max < 0x7fff"},
        {0xFFFFFFFF, "Failed  precondition:Max < 0x7fff"},
        // A maximum of 0 would divide by zero.
        {0, "Failed  precondition:Max > 0"},
    };
    for (const Case& c : cases) {
        try {
            COLrandom(c.max);
            // Reached only when the call returned instead of throwing; the loop then goes on with
            // the next maximum.
            ADD_FAILURE() << c.max;
        } catch (const COLerror& error) {
            EXPECT_STREQ(c.expected, error.Description());
            EXPECT_EQ(0x80000100u, error.Code());
        }
    }
}

TEST(COLtoUpper, OneCharacter) {
    EXPECT_EQ('A', COLtoUpper('a'));
    EXPECT_EQ('Z', COLtoUpper('z'));
    EXPECT_EQ('Q', COLtoUpper('Q'));
    EXPECT_EQ('1', COLtoUpper('1'));
    EXPECT_EQ('\xE9', COLtoUpper('\xE9')); // not a letter to the runtime's default locale
}
