// Tests of the hash functions of the hash tables.
#include "COLhashFunc.h"

#include <cstdint>
#include <gtest/gtest.h>

// Fixes exact hash values, so any change to the formulas shows up here. A string's first byte
// lands lowest and its last byte highest; the empty and one-byte keys share one constant.
TEST(COLhashFunc, Strings) {
    struct Case {
        const char* what;
        COLstring key;
        uint32_t expected;
    } cases[] = {
        {"empty", COLstring(), 123432},
        {"one byte", COLstring("x"), 123432},
        {"two bytes: b, a, b, a from the top byte down", COLstring("ab"), 0x62616261},
        {"four bytes", COLstring("abcd"), 0x64636261},
        {"only the first two and last two bytes count", COLstring("ab-anything-cd"), 0x64636261},
        // 0xFF counts as -1: 0x40FF40FF, where zero-extended bytes would give 0x41FF41FF.
        {"high bytes are negative", COLstring("\xFF\x41"), 0x40FF40FF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, COLhashFunc(c.key)) << c.what;
    }
}

// The expected values are the upper and lower halves combined by XOR: 0x12345678 ^ 0x9ABCDEF0 =
// 0x88888888, and equal halves give 0.
TEST(COLhashFunc, SixtyFourBitKeys) {
    EXPECT_EQ(0u, COLhashFunc(uint64_t{0x0000000100000001}));
    EXPECT_EQ(0x88888888u, COLhashFunc(uint64_t{0x123456789ABCDEF0}));
    EXPECT_EQ(0u, COLhashFunc(int64_t{-1}));
    EXPECT_EQ(0x80000000u, COLhashFunc(INT64_MIN));
}
