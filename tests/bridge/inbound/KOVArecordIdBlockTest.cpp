// KOVArecordIdBlockTest.cpp - record ids reserved on disk in blocks: where a start continues, when
// the file is written, and the files it refuses.
#include "KOVArecordIdBlock.h"
#include "COLerror.h"
#include "TestTempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ino_t inodeOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Hands out the next id as the server does: first, taken, reserve.
uint32_t takeId(KOVArecordIdBlock& block, uint32_t& counter) {
    const uint32_t id = block.first(counter);
    block.taken(id);
    counter = id + 1;
    block.reserve(id);
    return id;
}

TEST(KOVArecordIdBlockTest, AStartContinuesFromTheLargerOfTheCounterAndTheReservedEnd) {
    const struct {
        const char* Name;
        const char* File; // null: no file
        uint32_t Counter;
        uint32_t First;
        const char* Written;
    } cases[] = {
        {"first start", nullptr, 1, 1, "1001\n"},
        {"after a crash", "1001\n", 4, 1001, "2001\n"},
        {"counter saved past the end", "1001\n", 1500, 1500, "2500\n"},
        {"written without a line end", "3000", 1, 3000, "4000\n"},
        {"near the highest id", "4294967000\n", 1, 4294967000u, "4294967295\n"},
    };
    TestTempDir directory;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = directory / (std::string("RecordIds.") + c.Name);
        if (c.File != nullptr) {
            directory.writeFile(path.substr(directory.path().size() + 1), c.File);
        }
        KOVArecordIdBlock& block = KOVArecordIdBlock::of(path.c_str());
        uint32_t counter = c.Counter;
        EXPECT_EQ(c.First, takeId(block, counter));
        EXPECT_EQ(c.Written, readFile(path));
        // The next id follows, without another write.
        EXPECT_EQ(c.First + 1, takeId(block, counter));
    }
}

TEST(KOVArecordIdBlockTest, TheFileIsWrittenOncePerBlockBeforeTheBlocksFirstId) {
    TestTempDir directory;
    const std::string path = directory / "RecordIds";
    KOVArecordIdBlock& block = KOVArecordIdBlock::of(path.c_str());
    uint32_t counter = 1;
    ASSERT_EQ(1u, takeId(block, counter));
    // Each write replaces the file: a new inode shows it.
    const ino_t firstBlock = inodeOf(path);
    for (uint32_t id = 2; id <= 1000; ++id) {
        ASSERT_EQ(id, takeId(block, counter));
    }
    EXPECT_EQ(firstBlock, inodeOf(path));
    EXPECT_EQ("1001\n", readFile(path));
    EXPECT_EQ(1001u, takeId(block, counter));
    EXPECT_NE(firstBlock, inodeOf(path));
    EXPECT_EQ("2001\n", readFile(path));

    // A counter set back (a configuration read again) never brings an id back.
    counter = 1;
    EXPECT_EQ(1002u, takeId(block, counter));
}

TEST(KOVArecordIdBlockTest, AFileThatHoldsNoIdOrCannotBeWrittenKeepsTheIdFromUse) {
    TestTempDir directory;
    int row = 0;
    for (const char* content : {"abc\n", "", "12x\n", "99999999999\n", "-5\n"}) {
        SCOPED_TRACE(content);
        const std::string name = "RecordIds." + std::to_string(++row);
        const std::string path = directory.writeFile(name, content);
        KOVArecordIdBlock& block = KOVArecordIdBlock::of(path.c_str());
        try {
            block.first(1);
            FAIL() << "read";
        } catch (const COLerror& error) {
            EXPECT_EQ("The file '" + path + "' does not hold a record id.", error.Description());
        }
        // Mended, the file is read again.
        directory.writeFile(name, "7\n");
        EXPECT_EQ(7u, block.first(1));
    }

    // A file where the directory should be: the write fails, and so does the id.
    directory.writeFile("plain", "x");
    KOVArecordIdBlock& block = KOVArecordIdBlock::of((directory / "plain/RecordIds").c_str());
    EXPECT_THROW(block.reserve(block.first(1)), COLerror);
}

} // namespace
