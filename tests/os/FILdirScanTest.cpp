// Tests of the raw listing of a directory: what the directory records, with no status call.
#include "FILdirScan.h"

#include "COLerror.h"
#include "TestTempDir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(FILdirScan, ARawListingRecordsEachEntrysNameNumberAndKind) {
    TestTempDir tree;
    const std::string file = tree.writeFile("plain.txt", "abc");
    tree.makeDir("sub");
    ASSERT_EQ(0, ::symlink((tree / "sub").c_str(), (tree / "link").c_str()));
    // The list starts with an entry in it to show that a listing replaces what was there;
    // appending would give four entries below.
    std::vector<FILlistedEntry> entries{FILlistedEntry{"left over", 1, true, false}};
    ASSERT_TRUE(FILlistDirectoryEntries((tree.path() + "/").c_str(), entries));
    // A directory hands out its entries in no fixed order. Sorted by name they match the table
    // below, and entries[1] is plain.txt for the last check.
    std::sort(entries.begin(), entries.end(), [](const FILlistedEntry& left, const FILlistedEntry& right) {
        return left.Name.compare(right.Name) < 0;
    });
    // This must stop the test, since the loop indexes the table of three by the size of entries.
    // It also shows that "." and ".." are left out.
    ASSERT_EQ(3u, entries.size());
    const struct {
        const char* Name;
        bool IsFile;
        bool IsDirectory;
    } expected[] = {
        {"link", false, false}, // a link to a directory is recorded as neither
        {"plain.txt", true, false},
        {"sub", false, true},
    };
    for (size_t index = 0; index < entries.size(); ++index) {
        EXPECT_STREQ(expected[index].Name, entries[index].Name.c_str());
        EXPECT_EQ(expected[index].IsFile, entries[index].IsFile) << expected[index].Name;
        EXPECT_EQ(expected[index].IsDirectory, entries[index].IsDirectory) << expected[index].Name;
    }
    struct stat status {};
    ASSERT_EQ(0, ::stat(file.c_str(), &status));
    EXPECT_EQ(static_cast<uint64_t>(status.st_ino), entries[1].FileId);
}

// Two failures are told apart: a missing directory returns false with the list emptied, while a
// path that leads through a plain file throws.
TEST(FILdirScan, AMissingDirectoryListsNothingAndAFileIsAnError) {
    TestTempDir tree;
    const std::string file = tree.writeFile("plain.txt", "abc");
    std::vector<FILlistedEntry> entries{FILlistedEntry{"left over", 1, true, false}};
    EXPECT_FALSE(FILlistDirectoryEntries((tree / "missing/").c_str(), entries));
    EXPECT_TRUE(entries.empty());
    EXPECT_THROW(FILlistDirectoryEntries((file + "/").c_str(), entries), COLerror);
}

} // namespace
