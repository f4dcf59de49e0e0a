// Tests of the shared listing of a directory: when a kept listing serves, and how long it is kept.
#include "KOVAsharedListing.h"

#include "TestTempDir.h"

#include <gtest/gtest.h>

namespace {

using Clock = KOVAsharedListing::Clock;

TEST(KOVAsharedListing, AKeptListingServesOnlyWhenMadeAfterTheGivenTime) {
    TestTempDir tree;
    const std::shared_ptr<KOVAsharedListing> shared = KOVAsharedListing::of((tree.path() + "/").c_str());
    const uint64_t before = KOVAsharedListing::listingCount();
    const auto first = shared->take(Clock::now());
    EXPECT_TRUE(first->Found);
    EXPECT_TRUE(first->Entries.empty());
    tree.writeFile("CPA.1", "x");
    // Young enough: the same listing, without the new file and without reading the directory.
    EXPECT_EQ(first, shared->take(first->Made - std::chrono::seconds(1)));
    EXPECT_EQ(before + 1, KOVAsharedListing::listingCount());
    // Made at the given time is not after it: listed again, and kept for the next.
    const auto second = shared->take(first->Made);
    EXPECT_EQ(before + 2, KOVAsharedListing::listingCount());
    ASSERT_EQ(1u, second->Entries.size());
    EXPECT_STREQ("CPA.1", second->Entries[0].Name.c_str());
    EXPECT_EQ(second, shared->take(first->Made));
}

TEST(KOVAsharedListing, OneObjectADirectoryWhileHeldAndNoneAfter) {
    TestTempDir tree;
    const COLstring directory = (tree.path() + "/").c_str();
    std::shared_ptr<KOVAsharedListing> first = KOVAsharedListing::of(directory);
    std::shared_ptr<KOVAsharedListing> second = KOVAsharedListing::of(directory);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, KOVAsharedListing::of((tree / "other/").c_str()));
    const std::weak_ptr<KOVAsharedListing> held = first;
    first.reset();
    second.reset();
    EXPECT_TRUE(held.expired()); // the registry keeps no directory nobody asks for
    EXPECT_FALSE(KOVAsharedListing::of((tree / "missing/").c_str())->take(Clock::now())->Found);
}

} // namespace
