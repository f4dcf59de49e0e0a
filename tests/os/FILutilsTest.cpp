// Tests of the file module's free functions on path texts and on a temporary tree.
#include "FILutils.h"
#include "COLdateTime.h"
#include "COLerror.h"
#include "COLmatcher.h"
#include "COLostream.h"
#include "COLtestSupport.h"
#include "FILdirEnumerator.h"
#include "TestExecutableDirectory.h"
#include "TestTempDir.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// Drains an enumerator into a list, keeping the order in which getFile yields the names. The
// callers compare whole lists, so they check the sorting as well as the selection. A false from
// getFile ends the loop, and a pattern that matches nothing gives an empty list.
Texts listing(const std::string& pattern, bool directoriesOnly = false) {
    Texts names;
    FILdirEnumerator entries(pattern.c_str(), directoriesOnly);
    COLstring name;
    while (entries.getFile(name)) {
        names.push_back(name.c_str());
    }
    return names;
}

// Uses lstat, so a symbolic link counts by itself, even when its target is gone; with stat, a
// dangling link left behind would look removed. Any failure of the call reads as absent, including
// a path that runs through a plain file, such as "a/file/x".
bool exists(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

} // namespace

// The functions edit their argument in place, which lets one pointer type serve the whole table.
// Removal takes off a single separator, so "a//" becomes "a/", and a lone "/" is kept because it
// is the root. Adding is idempotent: "a/" stays "a/".
TEST(FILutils, PathTexts) {
    struct Case {
        void (*function)(COLstring&);
        const char* input;
        const char* expected;
    } cases[] = {
        {FILaddPathSeparator, "", "/"},
        {FILaddPathSeparator, "a", "a/"},
        {FILaddPathSeparator, "a/", "a/"},
        {FILremovePathSeparator, "/", "/"},
        {FILremovePathSeparator, "a//", "a/"},
        {FILremovePathSeparator, "a", "a"},
        {FILremovePathSeparator, "", ""},
        {FILremoveLeadingPathSeparator, "/a/", "a/"},
        {FILremoveLeadingPathSeparator, "a", "a"},
        {FILremoveLeadingPathSeparator, "", ""},
        {FILcorrectPathSeparators, "sender\\outgoing\\", "sender/outgoing/"},
        {FILcorrectPathSeparators, "/a/b", "/a/b"},
    };
    for (const Case& c : cases) {
        COLstring text(c.input);
        c.function(text);
        EXPECT_STREQ(c.expected, text.c_str()) << c.input;
    }
}

// The last separator of either kind ends the directory, and the last dot after it starts the
// extension: "/a/b/x.y.z" gives "/a/b/", "x.y" and ".z". A dot in a directory name does not count,
// as "/a.d/name" shows, and ".profile" is all extension with an empty name. The pieces put
// together give the path back.
TEST(FILutils, SplitPath) {
    struct Case {
        const char* path;
        const char* directory;
        const char* name;
        const char* extension;
    } cases[] = {
        {"/a/b/x.y.z", "/a/b/", "x.y", ".z"},
        {"a\\b\\x.txt", "a\\b\\", "x", ".txt"},
        {"name", "", "name", ""},
        {"/a.d/name", "/a.d/", "name", ""},
        {"/a/.profile", "/a/", "", ".profile"},
        {"/a/", "/a/", "", ""},
    };
    for (const Case& c : cases) {
        // The drive starts as "x" so that the check for "" proves the function clears it, rather
        // than leaving it untouched.
        COLstring drive("x"), directory, name, extension;
        FILsplitPath(c.path, drive, directory, name, extension);
        EXPECT_STREQ("", drive.c_str());
        EXPECT_STREQ(c.directory, directory.c_str()) << c.path;
        EXPECT_STREQ(c.name, name.c_str()) << c.path;
        EXPECT_STREQ(c.extension, extension.c_str()) << c.path;
    }
}

TEST(FILutils, ExecutableDirectory) {
    char buffer[4096];
    // readlink does not terminate the text it writes, so the string below is built from the
    // returned length.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    ASSERT_GT(length, 0);
    const std::string exe(buffer, static_cast<size_t>(length));
    // The cut is made before the last slash. FILgetExecutableFileDirectory returns this form,
    // while FILgetModuleDirectory returns the same directory with the slash added.
    const std::string directory = exe.substr(0, exe.rfind('/'));

    COLstring out;
    FILgetExecutableFileDirectory(out);
    EXPECT_EQ(directory, out.c_str());
    EXPECT_NE('/', out[out.size() - 1]);
    // The call is expected to have no effect: the directory read back is still the one from
    // /proc/self/exe.
    FILsetExecutableFileDirectory("/somewhere/else");
    FILgetExecutableFileDirectory(out);
    EXPECT_EQ(directory, out.c_str());

    FILgetModuleDirectory(out, nullptr);
    EXPECT_EQ(directory + "/", out.c_str());
    FILfullExecutableFileName(out);
    EXPECT_EQ(exe, out.c_str());
    EXPECT_EQ(directory + "/bridge.xml", FILconvertLocalToAbsoluteFileName("bridge.xml").c_str());

    uint32_t code = 0;
    // A find result of 0 means that the text begins with the phrase. The line number after it is
    // left out of the comparison, since it would change with edits to the source.
    EXPECT_EQ(0u, errorOf([&] { FILgetModuleDirectory(out, "libkova-not-loaded.so"); }, &code)
                      .find("GetModuleFileName failed on line "));
    EXPECT_EQ(2u, code);
}

TEST(FILutils, ExecutableDirectoryNamedByTheEnvironment) {
    COLstring real;
    FILfullExecutableFileName(real);
    {
        // The replacement directory holds only for this block. The checks after the block show
        // that the real one applies again.
        TestExecutableDirectory directory;
        COLstring out;
        FILgetExecutableFileDirectory(out);
        EXPECT_EQ(directory.path(), out.c_str());
        FILgetModuleDirectory(out, nullptr);
        EXPECT_EQ(directory.path() + "/", out.c_str());
        EXPECT_EQ(directory / "bridge.xml", FILconvertLocalToAbsoluteFileName("bridge.xml").c_str());
        // The executable itself stays where it is: the service unit must name the real file.
        FILfullExecutableFileName(out);
        EXPECT_STREQ(real.c_str(), out.c_str());
    }
    COLstring out;
    FILgetExecutableFileDirectory(out);
    // The slash is added before the prefix test so that only a whole directory name passes:
    // "/opt/ap" is a prefix of "/opt/app/x", but "/opt/ap/" is not.
    EXPECT_EQ(0u, std::string(real.c_str()).find(std::string(out.c_str()) + "/"));
}

TEST(FILutils, DirectoriesOfTheSystem) {
    COLstring out;
    FILgetCurrentWorkingDir(out);
    EXPECT_EQ('/', out[out.size() - 1]);
    FILgetSystemDirectory(out);
    EXPECT_STREQ("/usr/lib/", out.c_str());
    FILgetWindowsDirectory(out);
    EXPECT_STREQ("/etc/", out.c_str());

    TestTempDir tree;
    const char* saved = std::getenv("TMPDIR");
    // The value is copied because setenv may invalidate the text that getenv returned. After that,
    // the old pointer serves only to tell a variable that was set from one that was not.
    const std::string savedText = saved ? saved : "";
    // Nothing has created "made" or "made/tmp", so FILgetTempDirectory has to make both levels
    // itself.
    setenv("TMPDIR", (tree / "made/tmp").c_str(), 1);
    FILgetTempDirectory(out);
    // Restored before the assertions, because a failing ASSERT leaves the test at once and would
    // otherwise keep the changed variable for the tests that follow.
    saved ? setenv("TMPDIR", savedText.c_str(), 1) : unsetenv("TMPDIR");
    EXPECT_EQ(tree / "made/tmp/", out.c_str());
    struct stat status {};
    ASSERT_EQ(0, stat(out.c_str(), &status));
    EXPECT_TRUE(S_ISDIR(status.st_mode));
}

TEST(FILutils, TestsOfPaths) {
    TestTempDir tree;
    const std::string file = tree.writeFile("file.txt", "abc");
    const std::string directory = tree.makeDir("dir");

    EXPECT_TRUE(FILfileExists(file.c_str()));
    EXPECT_TRUE(FILfileExists((directory + "/").c_str()));
    EXPECT_FALSE(FILfileExists((tree / "missing").c_str()));

    EXPECT_TRUE(FILhasPermission(file.c_str(), 4));
    uint32_t code = 0;
    // A missing file is an error here, not a false answer as it is from FILfileExists.
    // FILisDirectory below behaves the same way, so callers must be ready for the error.
    EXPECT_EQ("File `" + tree / "missing" + "' does not exist.",
              errorOf([&] { FILhasPermission((tree / "missing").c_str(), 0); }, &code));
    EXPECT_EQ(0x80000201u, code);

    EXPECT_TRUE(FILisDirectory(directory.c_str()));
    EXPECT_TRUE(FILisDirectory((directory + "/").c_str()));
    EXPECT_FALSE(FILisDirectory(file.c_str()));
    const std::string missing = errorOf([&] { FILisDirectory((tree / "missing/").c_str()); }, &code);
    EXPECT_EQ(0u, missing.find("::FindFirstFile failed for FILisDirectory on '" + tree / "missing/" + "'"));
    EXPECT_EQ(2u, code);

    EXPECT_EQ(3u, FILfileSize(file.c_str()));
    EXPECT_EQ("Could not get file size for file " + tree / "missing" + ": No such file or directory",
              errorOf([&] { FILfileSize((tree / "missing").c_str()); }, &code));
    EXPECT_EQ(static_cast<uint32_t>(ENOENT), code);
}

TEST(FILutils, SizesAboveFourGibibytes) {
    TestTempDir tree;
    const std::string file = tree.writeFile("sparse.bin");
    // truncate extends the file without writing data, so the test needs hardly any disk space. The
    // size lies above 2^32 = 4294967296; cut to 32 bits it would read 705032704.
    ASSERT_EQ(0, truncate(file.c_str(), 5000000000ll));
    EXPECT_EQ(5000000000ull, FILfileSize(file.c_str()));
    FILdirEnumerator entries((tree / "*").c_str(), false);
    COLstring name;
    ASSERT_TRUE(entries.getFile(name));
    EXPECT_EQ(5000000000ull, entries.fileSize());
}

TEST(FILutils, MakeFullDirectories) {
    TestTempDir tree;
    FILmakeFullDir((tree / "a/b/c").c_str(), 0x1ED);
    EXPECT_TRUE(FILisDirectory((tree / "a/b/c").c_str()));
    // Written with "\", partly existing, with a trailing separator: nothing fails.
    FILmakeFullDir((tree.path() + "\\a\\b\\d\\").c_str(), 0x1777);
    EXPECT_TRUE(FILisDirectory((tree / "a/b/d").c_str()));
    // The whole path exists by now and that is no error, whereas FILmakeDir below fails with
    // EEXIST on an existing directory.
    FILmakeFullDir((tree / "a/b/c").c_str(), 0x1C0);

    // Relative to the working directory.
    {
        TestWorkingDirectory restore;
        FILchangeDir(tree.path().c_str());
        FILmakeFullDir("rel/sub", 0x1C0);
    }
    // Looking under the tree shows that "rel/sub" was resolved against the directory entered by
    // FILchangeDir, not the one the test started in.
    EXPECT_TRUE(FILisDirectory((tree / "rel/sub").c_str()));

    // A file in the way.
    tree.writeFile("a/file");
    uint32_t code = 0;
    // The text names both the path that was asked for and the part that blocks it, here "a/file/x"
    // and "a/file".
    EXPECT_EQ("Error creating directory for '" + tree / "a/file/x" + "', '" + tree / "a/file" +
                  " is a file, not a directory.",
              errorOf([&] { FILmakeFullDir((tree / "a/file/x").c_str(), 0x1ED); }, &code));
    EXPECT_EQ(0x80000100u, code);
    EXPECT_FALSE(exists(tree / "a/file/x"));

    EXPECT_EQ("mkdir '" + tree / "a" + "' failed: File exists",
              errorOf([&] { FILmakeDir((tree / "a").c_str(), 0x1ED); }, &code));
    EXPECT_EQ(static_cast<uint32_t>(EEXIST), code);
    EXPECT_EQ("chdir to '" + tree / "missing" + "' failed: No such file or directory",
              errorOf([&] { FILchangeDir((tree / "missing").c_str()); }));
}

TEST(FILutils, Listing) {
    TestTempDir tree;
    tree.writeFile("b.hl7", "12345");
    tree.writeFile("A.HL7");
    tree.writeFile("c.txt");
    tree.writeFile(".hidden");
    tree.makeDir("Dir");
    tree.makeDir("empty");

    // The order ignores case: by byte values "Dir" would come before "b.hl7". The pattern "*.*"
    // also takes names without a dot, such as "Dir", and neither "." nor ".." is listed.
    EXPECT_EQ((Texts{".hidden", "A.HL7", "b.hl7", "c.txt", "Dir", "empty"}), listing(tree / "*.*"));
    // Matching ignores case too, so "*.hl7" finds "A.HL7".
    EXPECT_EQ((Texts{"A.HL7", "b.hl7"}), listing(tree / "*.hl7"));
    EXPECT_EQ((Texts{"Dir", "empty"}), listing(tree / "*", true));
    // Only "." and "..", in both modes; a missing directory lists nothing.
    EXPECT_EQ(Texts{}, listing(tree / "empty/*"));
    EXPECT_EQ(Texts{}, listing(tree / "empty/*", true));
    EXPECT_EQ(Texts{}, listing(tree / "missing/*"));

    FILdirEnumerator entries((tree / "*").c_str(), false);
    COLstring name;
    // Right after construction the first entry is described already.
    EXPECT_TRUE(entries.isHidden());
    ASSERT_TRUE(entries.getFile(name));
    EXPECT_STREQ(".hidden", name.c_str());
    // This call steps over "A.HL7" and the next one reaches "b.hl7". The size and the flags then
    // describe the entry that getFile returned last.
    ASSERT_TRUE(entries.getFile(name));
    ASSERT_TRUE(entries.getFile(name));
    EXPECT_STREQ("b.hl7", name.c_str());
    EXPECT_EQ(5u, entries.fileSize());
    EXPECT_FALSE(entries.isDirectory());
    EXPECT_FALSE(entries.isHidden());
    // Passes "c.txt" to arrive at "Dir".
    ASSERT_TRUE(entries.getFile(name));
    ASSERT_TRUE(entries.getFile(name));
    EXPECT_STREQ("Dir", name.c_str());
    EXPECT_TRUE(entries.isDirectory());
    ASSERT_TRUE(entries.getFile(name));
    // At the end, getFile returns false and leaves the name as it was, so a caller must go by the
    // result and not by the text. Further calls keep returning false until moveToFirst.
    EXPECT_FALSE(entries.getFile(name));
    EXPECT_STREQ("empty", name.c_str());
    EXPECT_FALSE(entries.getFile(name));

    entries.moveToFirst();
    ASSERT_TRUE(entries.getFile(name));
    EXPECT_STREQ(".hidden", name.c_str());
}

TEST(FILutils, RemoveFullDirectoryNeverFollowsLinks) {
    TestTempDir tree;
    tree.makeDir("outside");
    tree.writeFile("outside/keep.txt", "keep");
    tree.makeDir("top");
    tree.makeDir("top/sub");
    tree.makeDir("top/sub/deeper");
    tree.writeFile("top/sub/deeper/x");
    tree.writeFile("top/.hidden");
    tree.writeFile("top/file");
    // One link lies directly in the tree and one a level deeper, so the rule is tested in the
    // recursion as well. A removal that followed either would delete keep.txt.
    ASSERT_EQ(0, symlink((tree / "outside").c_str(), (tree / "top/link").c_str()));
    ASSERT_EQ(0, symlink((tree / "outside").c_str(), (tree / "top/sub/link2").c_str()));

    FILremoveFullDir((tree / "top/").c_str());
    EXPECT_FALSE(exists(tree / "top"));
    EXPECT_TRUE(exists(tree / "outside/keep.txt"));

    // A link given as the directory itself is removed as a link.
    ASSERT_EQ(0, symlink((tree / "outside").c_str(), (tree / "toplink").c_str()));
    FILremoveFullDir((tree / "toplink").c_str());
    EXPECT_FALSE(exists(tree / "toplink"));
    EXPECT_TRUE(exists(tree / "outside/keep.txt"));

    uint32_t code = 0;
    EXPECT_EQ("rmdir " + tree / "missing" + " failed: No such file or directory",
              errorOf([&] { FILremoveFullDir((tree / "missing").c_str()); }, &code));
    EXPECT_EQ(static_cast<uint32_t>(ENOENT), code);
}

TEST(FILutils, RemoveAndRename) {
    TestTempDir tree;
    const std::string from = tree.writeFile("message.hl7", "new");
    const std::string to = tree.writeFile("message.hl7.Error", "old");

    // Callers rely on the refusal: an existing file is never replaced.
    uint32_t code = 0;
    EXPECT_EQ("::rename '" + from + "' to '" + to + "' failed: File exists",
              errorOf([&] { FILrenameFile(from.c_str(), to.c_str()); }, &code));
    EXPECT_EQ(static_cast<uint32_t>(EEXIST), code);
    EXPECT_EQ(3u, FILfileSize(from.c_str()));
    EXPECT_EQ(3u, FILfileSize(to.c_str()));

    // The order a caller needs when it does want to replace a file: remove the target first, then
    // rename.
    FILremove(to.c_str());
    FILrenameFile(from.c_str(), to.c_str());
    EXPECT_FALSE(exists(from));
    EXPECT_TRUE(exists(to));

    EXPECT_EQ("remove " + from + " failed: No such file or directory",
              errorOf([&] { FILremove(from.c_str()); }, &code));
    EXPECT_EQ(static_cast<uint32_t>(ENOENT), code);
    // Removing a file never removes a directory.
    tree.makeDir("dir");
    // The error text is ignored here; what counts is that the directory is still there afterwards.
    // FILremoveDir is the call that removes it.
    errorOf([&] { FILremove((tree / "dir").c_str()); });
    EXPECT_TRUE(exists(tree / "dir"));
    FILremoveDir((tree / "dir").c_str());
    EXPECT_FALSE(exists(tree / "dir"));
}

TEST(FILutils, DeleteWithWildCard) {
    struct EndsWithError : COLmatcher {
        bool match(const char* name) const override {
            const std::string text(name);
            // The length is tested first because size() - 6 would wrap round for names shorter
            // than the suffix.
            return text.size() >= 6 && text.compare(text.size() - 6, 6, ".Error") == 0;
        }
    } matcher;
    TestTempDir tree;
    tree.writeFile("a.hl7");
    tree.writeFile("a.hl7.Error");
    tree.writeFile("b.hl7.Error");
    // The result is the number of files deleted. The second run, given the directory with a
    // trailing separator, finds no match and returns 0 without an error.
    EXPECT_EQ(2u, FILdeleteWithWildCard(tree.path().c_str(), matcher));
    EXPECT_EQ((Texts{"a.hl7"}), listing(tree / "*"));
    EXPECT_EQ(0u, FILdeleteWithWildCard((tree.path() + "/").c_str(), matcher));

    uint32_t code = 0;
    EXPECT_EQ("Directory '' does not exist", errorOf([&] { FILdeleteWithWildCard("", matcher); }, &code));
    EXPECT_EQ(0x80000100u, code);
}

TEST(FILutils, CleanFullDirectoryGoesOnAfterFailures) {
    TestTempDir tree;
    tree.makeDir("top");
    tree.writeFile("top/a");
    // The link is made before its target exists, which symlink allows. The target follows on the
    // next lines, so a cleaning that followed the link would destroy "keep".
    ASSERT_EQ(0, symlink((tree / "outside").c_str(), (tree / "top/link").c_str()));
    tree.makeDir("outside");
    tree.writeFile("outside/keep");

    // A directory whose path is just short enough to list, holding a file whose full path is
    // too long to remove: the one failure that a privileged test run can still produce.
    std::string deep = tree / "top";
    while (deep.size() < 3900) {
        // Each step adds a slash and up to 200 letters, and the last step is shortened to end at
        // 3900 exactly: from 3800, min(200, 99) adds 1 + 99.
        deep += "/" + std::string(std::min<size_t>(200, 3900 - deep.size() - 1), 'd');
        ASSERT_EQ(0, mkdir(deep.c_str(), 0777));
    }
    const std::string longName(255, 'f');
    // The full path of the file would have 3900 + 1 + 255 = 4156 characters, above the Linux limit
    // of 4096. Creating it, and removing it at the end, therefore works only relative to this
    // descriptor.
    const int directory = open(deep.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_LE(0, directory);
    const int file = openat(directory, longName.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_LE(0, file);
    close(file);

    COLstring text;
    COLostream log(text);
    FILcleanFullDir((tree / "top").c_str(), log);

    const std::string lines = text.c_str();
    // The contents are handled before their directory, so the file's failure is logged first. Each
    // directory above it then stays non-empty and cannot be removed; the deepest and the topmost
    // are checked. Entries deleted without trouble, such as "top/a", leave no line before it.
    EXPECT_EQ(0u, lines.find("Failed to delete " + deep + "/" + longName + " because of remove " + deep +
                             "/" + longName + " failed: File name too long\n"))
        << lines;
    EXPECT_NE(std::string::npos, lines.find("Unable to delete " + deep + " because of rmdir " + deep +
                                            " failed: Directory not empty\n"));
    EXPECT_NE(std::string::npos, lines.find("Unable to delete " + tree / "top" + " because of rmdir " +
                                            tree / "top" + " failed: Directory not empty\n"));
    EXPECT_FALSE(exists(tree / "top/a"));
    EXPECT_FALSE(exists(tree / "top/link"));
    EXPECT_TRUE(exists(tree / "outside/keep"));

    // Done through the descriptor before the tree goes out of scope, since the file cannot be
    // removed by its full path.
    ASSERT_EQ(0, unlinkat(directory, longName.c_str(), 0));
    close(directory);
}

TEST(FILutils, EntryTimesInLocalTime) {
    TestTempDir tree;
    const std::string file = tree.writeFile("dated.txt");
    struct tm fields {};
    // The structure counts years from 1900 and months from 0, so month 2 is March.
    fields.tm_year = 2007 - 1900;
    fields.tm_mon = 2;
    fields.tm_mday = 5;
    fields.tm_hour = 21;
    fields.tm_min = 5;
    fields.tm_sec = 3;
    // A negative value lets mktime decide whether daylight saving time applies on that date.
    fields.tm_isdst = -1;
    const time_t written = mktime(&fields);
    const time_t read = written + 3600;
    // utimensat expects the access time first and the modification time second. The two differ by
    // an hour, so an enumerator that mixed them up would fail the checks.
    const struct timespec times[2] = {{read, 0}, {written, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, file.c_str(), times, 0));

    FILdirEnumerator entries((tree / "*").c_str(), false);
    EXPECT_TRUE(COLdateTime(written) == entries.lastWriteTime());
    EXPECT_TRUE(COLdateTime(read) == entries.lastAccessTime());
    EXPECT_EQ(2007, entries.lastWriteTime().year());
    EXPECT_EQ(21, entries.lastWriteTime().hour());
    // Made now: the birth time where the file system keeps one, else the write time.
    EXPECT_TRUE(entries.creationTime() >= COLdateTime(written));
}

TEST(FILutils, RawWriteTimeKeepsSubSeconds) {
    TestTempDir tree;
    const std::string file = tree.writeFile("fine.txt");
    const time_t written = 1700000000;
    // 250000000 nanoseconds are 2500000 ticks of 100 nanoseconds, the last term of the expected
    // sum below. The access time has no fraction, so the ticks cannot have come from it.
    const struct timespec times[2] = {{written, 0}, {written, 250000000}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, file.c_str(), times, 0));

    FILdirEnumerator entries((tree / "*").c_str(), false);
    const COLfileTime raw = entries.lastWriteFileTime();
    // 100-nanosecond ticks since 1601: the quarter second survives, which lastWriteTime drops.
    EXPECT_EQ((uint64_t(written) + 11644473600ull) * 10000000ull + 2500000ull, raw.Ticks);
    EXPECT_TRUE(COLdateTime(written) == entries.lastWriteTime());
}
