// A whole file written in steps: what it leaves behind at each ending.
#include "PLTstagedFile.h"
#include "TestTempDir.h"

#include <cerrno>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

// Returning a set makes comparisons independent of the order in which readdir lists the entries.
std::set<std::string> namesIn(const std::string& directory) {
    std::set<std::string> names;
    DIR* listing = ::opendir(directory.c_str());
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.insert(name);
        }
    }
    ::closedir(listing);
    return names;
}

std::string contentOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

TEST(PLTstagedFile, FilesFlushedTogetherArePlacedWithTheirContentAndMode) {
    TestTempDir directory;
    // The explicit length keeps the embedded NUL: 4 bytes of "line", 2 of line ending, 1 NUL and 6
    // of "binary" make 13. Without it the string would stop after 6 bytes.
    const std::string content("line\r\n\0binary", 13);
    PLTstagedFile first;
    PLTstagedFile second;
    ASSERT_TRUE(PLTstageFile(directory / "first", content, 0640, first));
    // Empty content is a case of its own, and the mode differs from the first file's so that a
    // mix-up would show.
    ASSERT_TRUE(PLTstageFile(directory / "second", "", 0604, second));
    // Nothing under the final names before they are placed.
    EXPECT_EQ(2u, namesIn(directory.path()).size());
    EXPECT_EQ(0u, namesIn(directory.path()).count("first"));
    // One sync covers both staged files before either gets its final name; the one after the loop
    // follows the placing of both.
    ASSERT_TRUE(PLTsyncFileSystemOf(directory.path()));
    for (PLTstagedFile* file : {&first, &second}) {
        ASSERT_TRUE(PLTplaceStagedFile(*file));
    }
    ASSERT_TRUE(PLTsyncFileSystemOf(directory.path()));
    // Comparing the whole set also shows that the two temporary names are gone.
    EXPECT_EQ((std::set<std::string>{"first", "second"}), namesIn(directory.path()));
    EXPECT_EQ(content, contentOf(directory / "first"));
    EXPECT_EQ("", contentOf(directory / "second"));
    struct stat status;
    ASSERT_EQ(0, ::stat((directory / "first").c_str(), &status));
    // The mask 07777 takes in the setuid, setgid and sticky bits, so these have to be clear too.
    EXPECT_EQ(0640u, status.st_mode & 07777);
    ASSERT_EQ(0, ::stat((directory / "second").c_str(), &status));
    EXPECT_EQ(0604u, status.st_mode & 07777);
    // A placed file is done with: it is not placed again.
    EXPECT_FALSE(PLTplaceStagedFile(first));
    EXPECT_EQ(EBADF, errno);
    EXPECT_FALSE(PLTsyncFileSystemOf(directory / "missing"));
    EXPECT_EQ(ENOENT, errno);
}

TEST(PLTstagedFile, ANameTakenOrADiscardLeavesNoTemporaryFile) {
    TestTempDir directory;
    directory.writeFile("taken", "before");
    PLTstagedFile late;
    ASSERT_TRUE(PLTstageFile(directory / "taken", "after", 0644, late));
    // The name exists already, so placing has to fail rather than overwrite it.
    EXPECT_FALSE(PLTplaceStagedFile(late));
    EXPECT_EQ(EEXIST, errno);
    EXPECT_EQ("before", contentOf(directory / "taken"));

    PLTstagedFile dropped;
    ASSERT_TRUE(PLTstageFile(directory / "dropped", "never", 0644, dropped));
    PLTdiscardStagedFile(dropped);
    // One look covers both endings. The test never discards the refused file, so the failed
    // placement itself must have removed its temporary file.
    EXPECT_EQ(std::set<std::string>{"taken"}, namesIn(directory.path()));

    // A directory that is not there: nothing made, the error kept.
    PLTstagedFile nowhere;
    EXPECT_FALSE(PLTstageFile(directory / "missing/file", "x", 0644, nowhere));
    EXPECT_EQ(ENOENT, errno);
}

} // namespace
