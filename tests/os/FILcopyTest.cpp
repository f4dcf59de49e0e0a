// Tests of copying a file and a directory tree.
#include "COLerror.h"
#include "FILfileTestSupport.h"
#include "FILutils.h"
#include "TestTempDir.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using filtest::contentOf;
using filtest::exists;

TEST(FILcopy, AFileInPiecesIntoMissingDirectories) {
    TestTempDir temp;
    // Byte i is 'a' + (i * 7 + i / 26) % 26, which repeats only after 26 * 26 = 676 bytes. A lost
    // or displaced piece therefore shows, unless its shift is a multiple of 676.
    const std::string content = filtest::patterned(3000);
    const std::string from = temp.writeFile("from.bin", content);
    const std::string to = temp / "new/deeper/to.bin";
    FILcopyFile(from.c_str(), to.c_str(), false);
    // Comparing inside EXPECT_TRUE keeps two texts of 3000 bytes out of a failure message.
    EXPECT_TRUE(content == contentOf(to));
    EXPECT_TRUE(content == contentOf(from));

    // An empty file too.
    FILcopyFile(temp.writeFile("empty").c_str(), (temp / "empty.copy").c_str(), false);
    // contentOf also returns an empty string for a file it cannot read, so this check is the one
    // that proves the copy was made.
    EXPECT_TRUE(exists(temp / "empty.copy"));
    EXPECT_EQ("", contentOf(temp / "empty.copy"));
}

TEST(FILcopy, AnExistingDestinationNeedsOverwrite) {
    TestTempDir temp;
    const std::string from = temp.writeFile("from", "new");
    // The old content is longer than the new on purpose: an overwrite that did not cut the file
    // first would leave "new and longer".
    const std::string to = temp.writeFile("to", "old and longer");
    uint32_t code = 0;
    // The text is compared whole, spelling included. The tree test below expects the same sentence
    // inside its failure log, so a change of wording touches both.
    EXPECT_EQ("Destination file `" + to + "' exists, but Ovewrite is unset.",
              errorOf([&] { FILcopyFile(from.c_str(), to.c_str(), false); }, &code));
    EXPECT_EQ(COL_ERROR_GENERAL, code);
    EXPECT_EQ("new", contentOf(from));
    // The refusal has to come before the destination is opened for writing, or its content would
    // already be gone.
    EXPECT_EQ("old and longer", contentOf(to));

    FILcopyFile(from.c_str(), to.c_str(), true);
    EXPECT_EQ("new", contentOf(to));
}

// Regression: copying a file onto itself with overwrite set emptied it.
TEST(FILcopy, AFileOntoItselfIsRefusedAndKept) {
    TestTempDir temp;
    const std::string file = temp.writeFile("message.hl7", "MSH|^~\\&|");
    ASSERT_EQ(0, symlink(file.c_str(), (temp / "alias").c_str()));
    // Three spellings of one file: the same text, a symbolic link and a path with "./" in it.
    // Comparing the path texts would catch just the first. The message repeats the destination as
    // the caller wrote it.
    for (const std::string& to : {file, temp / "alias", temp / "./message.hl7"}) {
        EXPECT_EQ("Cannot copy `" + file + "' onto itself as `" + to + "'.",
                  errorOf([&] { FILcopyFile(file.c_str(), to.c_str(), true); }));
        // Checked in each round, since opening the destination for writing would empty the source
        // as well.
        EXPECT_EQ("MSH|^~\\&|", contentOf(file));
    }
}

TEST(FILcopy, AMissingSourceMakesNoDestination) {
    TestTempDir temp;
    const std::string from = temp / "missing";
    uint32_t code = 0;
    // Overwrite is set, so the missing source is the sole reason to fail. The code is the system's
    // error number, 2 for ENOENT.
    EXPECT_EQ("Open file '" + from + "' failed: No such file or directory",
              errorOf([&] { FILcopyFile(from.c_str(), (temp / "to").c_str(), true); }, &code));
    EXPECT_EQ(2u, code);
    // A destination opened before the source would be left behind as an empty file.
    EXPECT_FALSE(exists(temp / "to"));
}

TEST(FILcopy, FilesAndDirectoriesPairedTheWrongWay) {
    TestTempDir temp;
    const std::string file = temp.writeFile("file", "x");
    // The trailing "/" is what marks this as a directory, as nothing stands at "made" when the
    // first copy is asked for.
    const std::string directory = temp / "made/";
    uint32_t code = 0;
    EXPECT_EQ("Cannot copy because source, " + file + ", is a file where destination, " + directory +
                  ", is a directory.: Is a directory",
              errorOf([&] { FILcopy(file.c_str(), directory.c_str(), true, nullptr, nullptr); }, &code));
    EXPECT_EQ(static_cast<uint32_t>(EISDIR), code);
    EXPECT_TRUE(exists(temp / "made")); // made before the error

    EXPECT_EQ("Cannot copy because source, " + directory + ", is a directory where destination, " + file +
                  ", is a file.: Not a directory",
              errorOf([&] { FILcopy(directory.c_str(), file.c_str(), true, nullptr, nullptr); }, &code));
    EXPECT_EQ(static_cast<uint32_t>(ENOTDIR), code);

    // Two files: a plain file copy, with "\" read as "/".
    FILcopy((temp.path() + "\\file").c_str(), (temp / "copy").c_str(), false, nullptr, nullptr);
    // A copy of one file does without logs: both pointers were null here, unlike in the directory
    // copies below.
    EXPECT_EQ("x", contentOf(temp / "copy"));

    COLstring log;
    // Between two directories both logs are required. Each call leaves out one of them, so that
    // each precondition is seen to fail by itself.
    EXPECT_EQ("Failed  precondition:successLog != 0",
              errorOf([&] { FILcopy(directory.c_str(), (temp / "other/").c_str(), true, nullptr, &log); }));
    EXPECT_EQ("Failed  precondition:failureLog != 0",
              errorOf([&] { FILcopy(directory.c_str(), (temp / "other/").c_str(), true, &log, nullptr); }));
}

TEST(FILcopy, ATreeEntryByEntryWithItsLog) {
    TestTempDir temp;
    temp.makeDir("src");
    temp.makeDir("src/sub");
    temp.makeDir("src/sub/deeper");
    // An empty directory has no file whose copying would create it on the way, so it shows that
    // directories are copied in their own right.
    temp.makeDir("src/empty");
    temp.writeFile("src/a.txt", "a");
    temp.writeFile("src/sub/b.txt", "b");
    temp.writeFile("src/sub/deeper/c.txt", "c");
    const std::string from = temp / "src/";
    const std::string to = temp / "dst/";

    COLstring successes;
    COLstring failures;
    FILcopy(from.c_str(), to.c_str(), false, &successes, &failures);
    EXPECT_EQ("a", contentOf(temp / "dst/a.txt"));
    EXPECT_EQ("b", contentOf(temp / "dst/sub/b.txt"));
    EXPECT_EQ("c", contentOf(temp / "dst/sub/deeper/c.txt"));
    EXPECT_TRUE(exists(temp / "dst/empty"));

    // Builds one line of the success log. from and to already end in "/", so the entry's relative
    // name is simply added; directories are passed with their own trailing "/", as the log writes
    // them.
    auto copied = [&](const std::string& source, const std::string& destination) {
        return "File/Directory successfully copied: " + from + source + " -> " + to + destination + ".\n";
    };
    // Entries in name order; a directory's entries come before the directory's own line.
    const std::string expected = copied("a.txt", "a.txt") + copied("empty/", "empty/") +
                                 copied("sub/b.txt", "sub/b.txt") +
                                 copied("sub/deeper/c.txt", "sub/deeper/c.txt") +
                                 copied("sub/deeper/", "sub/deeper/") + copied("sub/", "sub/");
    EXPECT_EQ(expected, successes.c_str());
    EXPECT_STREQ("", failures.c_str());

    // Again without overwrite: every file fails, is reported, and the copy goes on.
    COLstring again;
    // The success log is a fresh one, while failures is used again: it was just found empty, so
    // what it holds afterwards comes from this second run.
    FILcopy(from.c_str(), to.c_str(), false, &again, &failures);
    const std::string warning = "WARNING! File/Directory " + from + "sub/b.txt could not be coppied to " +
                                to + "sub/b.txt because \n   Destination file `" + to +
                                "sub/b.txt' exists, but Ovewrite is unset.\n";
    // Searched for rather than compared whole, because the log also holds the warnings for the
    // other two files.
    EXPECT_NE(std::string::npos, std::string(failures.c_str()).find(warning)) << failures.c_str();
    // A destination directory that already exists is no error, so directories still count as
    // copied, even sub/, whose b.txt has just failed.
    EXPECT_EQ(copied("empty/", "empty/") + copied("sub/deeper/", "sub/deeper/") + copied("sub/", "sub/"),
              again.c_str());
}

TEST(FILcopy, ATreeCopyNeverFollowsALinkIntoADirectory) {
    TestTempDir temp;
    temp.makeDir("src");
    temp.makeDir("outside");
    temp.writeFile("outside/secret", "s");
    temp.writeFile("src/a.txt", "a");
    ASSERT_EQ(0, symlink("..", (temp / "src/up").c_str())); // would copy the tree into itself
    ASSERT_EQ(0, symlink((temp / "outside").c_str(), (temp / "src/out").c_str()));
    ASSERT_EQ(0, symlink((temp / "src/a.txt").c_str(), (temp / "src/link.txt").c_str()));
    const std::string from = temp / "src/";
    const std::string to = temp / "dst/";

    COLstring successes;
    COLstring failures;
    FILcopy(from.c_str(), to.c_str(), false, &successes, &failures);
    // exists uses lstat, so this also rules out that the link itself was copied, dangling or not.
    EXPECT_FALSE(exists(temp / "dst/up"));
    EXPECT_FALSE(exists(temp / "dst/out"));
    EXPECT_EQ("a", contentOf(temp / "dst/link.txt")); // a link to a file gives its content
    const std::string expected = "WARNING! File/Directory " + from + "out/ could not be coppied to " + to +
                                 "out/ because \n   " + from +
                                 "out/ is a symbolic link to a directory, which a copy does not follow.\n"
                                 "WARNING! File/Directory " +
                                 from + "up/ could not be coppied to " + to + "up/ because \n   " + from +
                                 "up/ is a symbolic link to a directory, which a copy does not follow.\n";
    // Comparing the whole log shows that the two links are the only failures, reported in name
    // order with "out/" before "up/". Both carry the trailing "/" of a directory entry although
    // they are links.
    EXPECT_EQ(expected, failures.c_str());
}
