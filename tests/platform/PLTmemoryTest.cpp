// Tests of the blocks mapped from the system on their own.
#include "PLTmemory.h"
#include "PLTerror.h"
#include "PLTresidentMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace {

const size_t MiB = size_t(1) << 20;

/// Byte i of the pattern the tests write.
unsigned char patterned(size_t i) { return static_cast<unsigned char>(i * 7 + i / 4096); }

void fill(unsigned char* block, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        block[i] = patterned(i);
    }
}

/// The first index in [from, to) whose byte differs from the pattern (or from zero), or to.
size_t firstWrong(const unsigned char* block, size_t from, size_t to, bool zero) {
    for (size_t i = from; i < to; ++i) {
        if (block[i] != (zero ? 0 : patterned(i))) {
            return i;
        }
    }
    return to;
}

} // namespace

TEST(PLTmemory, AMappedBlockIsZeroFilledAndResizingKeepsItsBytes) {
    // count, newCount: grown to odd sizes past whole pages, grown many times over (the block
    // moves), shrunk and grown again.
    const struct {
        size_t Count, NewCount;
    } steps[] = {{MiB + 1, 2 * MiB + 4095},
                 {2 * MiB + 4095, 32 * MiB},
                 {32 * MiB, 3 * MiB + 5},
                 {3 * MiB + 5, 5 * MiB}};
    unsigned char* block = static_cast<unsigned char*>(PLTmapMemory(steps[0].Count));
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(steps[0].Count, firstWrong(block, 0, steps[0].Count, true));
    fill(block, steps[0].Count);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.NewCount);
        unsigned char* moved = static_cast<unsigned char*>(PLTremapMemory(block, step.Count, step.NewCount));
        ASSERT_NE(nullptr, moved);
        block = moved;
        const size_t kept = std::min(step.Count, step.NewCount);
        EXPECT_EQ(kept, firstWrong(block, 0, kept, false));
        fill(block, step.NewCount);
    }
    PLTunmapMemory(block, steps[3].NewCount);
    PLTunmapMemory(nullptr, MiB);
}

TEST(PLTmemory, NoRoomReportsAndLeavesTheBlockAsItWas) {
    PLTsetLastError(0);
    EXPECT_EQ(nullptr, PLTmapMemory(SIZE_MAX - MiB));
    EXPECT_EQ(PLT_ERRNO_BASE | ENOMEM, PLTlastError());

    unsigned char* block = static_cast<unsigned char*>(PLTmapMemory(MiB));
    ASSERT_NE(nullptr, block);
    fill(block, MiB);
    PLTsetLastError(0);
    EXPECT_EQ(nullptr, PLTremapMemory(block, MiB, SIZE_MAX - MiB));
    EXPECT_NE(0u, PLTlastError());
    EXPECT_EQ(MiB, firstWrong(block, 0, MiB, false));
    PLTunmapMemory(block, MiB);
}

TEST(PLTmemory, LargeBlocksGoBackToTheSystemOnceFreedWhateverWasFreedBefore) {
    if (!PLTgiveBackLargeBlocks(MiB)) {
        GTEST_SKIP() << "the allocator does not take the setting (a sanitizer's)";
    }
    // The allocator would raise its threshold past a block of this size once one was freed.
    const size_t large = 15 * MiB;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const size_t before = residentBytes();
        auto* block = static_cast<unsigned char*>(std::malloc(large));
        ASSERT_NE(nullptr, block);
        std::memset(block, round + 1, large);
        EXPECT_GE(residentBytes(), before + large / 2);
        std::free(block);
        EXPECT_LT(residentBytes(), before + 2 * MiB);
    }
}
