// Tests of the kernel's random bytes.
#include "PLTrandom.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <set>
#include <vector>

TEST(PLTrandom, FillsEveryByteAndDiffersFromCallToCall) {
    std::set<uint64_t> drawn;
    for (int i = 0; i < 100; ++i) {
        uint64_t value = 0;
        ASSERT_TRUE(PLTrandomBytes(&value, sizeof value));
        drawn.insert(value);
    }
    EXPECT_EQ(100u, drawn.size());
    // A large request is filled whole, not cut at the kernel's short reads.
    std::vector<unsigned char> large(1 << 20, 0);
    ASSERT_TRUE(PLTrandomBytes(large.data(), large.size()));
    size_t zeros = 0;
    for (size_t i = large.size() - 4096; i < large.size(); ++i) {
        zeros += large[i] == 0;
    }
    EXPECT_LT(zeros, 64u);
}
