// Tests of the platform layer's file-system calls.
#include "PLTfileSystem.h"
#include "PLTerror.h"
#include "TestTempDir.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Runs the file-system calls against real files, mostly in a TestTempDir, and checks both the
// results and the error left in PLTlastError or errno. Listings go through a search:
// PLTfindFirstFile gives a handle and the first entry, PLTfindNextFile the following ones, and
// PLTfindClose ends it. This helper walks that path and returns the names in the order found, or
// nothing when no search starts. Later tests cover attributes, renaming, directories and handles
// drawn on several threads. The last ones check which files PLTopenRegularFile accepts, whatever
// links lead to them.
std::vector<std::string> list(const std::string& pattern) {
    std::vector<std::string> names;
    PLTfindData data;
    PLTsearchHandle search = PLTfindFirstFile(pattern.c_str(), data);
    if (search == 0) {
        return names;
    }
    // PLTfindFirstFile has already filled in the first entry, so it is stored before the next one
    // is asked for.
    do {
        names.push_back(data.Name);
    } while (PLTfindNextFile(search, data));
    // The error is read before PLTfindClose, so it still tells how the loop ended: by running out
    // of entries, not by a failure.
    EXPECT_EQ(PLT_ERROR_NO_MORE_FILES, PLTlastError());
    EXPECT_TRUE(PLTfindClose(search));
    return names;
}

using Names = std::vector<std::string>;

} // namespace

// A pattern must cover the whole name: "*.txt" does not take "a.txt.bak". A "?" stands for exactly
// one character, so "a?c" refuses "ac", while "*" may stand for none.
TEST(PLTfileSystem, WildcardsMatchCaseInsensitively) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*", "anything.txt", true},
        {"*", "noext", true},
        // "*.*" takes names without a dot too.
        {"*.*", "noext", true},
        {"*.txt", "a.TXT", true},
        {"*.txt", "a.txt.bak", false},
        {"A?C", "abc", true},
        {"a?c", "ac", false},
        {"*b*", "abc", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"exact.hl7", "EXACT.HL7", true},
        {"exact.hl7", "exact.hl", false},
        {"", "a", false},
        {"**", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.matches, PLTmatchWildcard(c.pattern, c.name)) << c.pattern << " / " << c.name;
    }
}

// Plain byte order would put "Sub" before "b.txt", since capitals sort first; the expected order
// puts it last. The "." and ".." entries are left out, but a real name with a leading dot is kept.
TEST(PLTfileSystem, ListingIsSortedCaseInsensitivelyWithoutDotEntries) {
    TestTempDir tree;
    tree.writeFile("b.txt");
    tree.writeFile("A.txt");
    tree.writeFile("c.HL7");
    tree.writeFile(".hidden");
    tree.makeDir("Sub");

    EXPECT_EQ((Names{".hidden", "A.txt", "b.txt", "c.HL7", "Sub"}), list(tree / "*"));
    EXPECT_EQ((Names{".hidden", "A.txt", "b.txt", "c.HL7", "Sub"}), list(tree / "*.*"));
    EXPECT_EQ((Names{"A.txt", "b.txt"}), list(tree / "*.TXT"));
    // A pattern without wildcards is matched without regard to case as well, so "C.hl7" finds
    // "c.HL7".
    EXPECT_EQ((Names{"c.HL7"}), list(tree / "C.hl7"));
}

TEST(PLTfileSystem, NothingToListGivesNoSearch) {
    TestTempDir tree;
    tree.makeDir("empty");
    PLTfindData data;
    // Cleared first, so that the error checked below must come from the search. An empty directory
    // and a missing one end with the same error.
    PLTsetLastError(0);
    EXPECT_EQ(0u, PLTfindFirstFile((tree / "empty/*").c_str(), data));
    EXPECT_EQ(PLT_ERROR_FILE_NOT_FOUND, PLTlastError());
    EXPECT_EQ(0u, PLTfindFirstFile((tree / "missing/*").c_str(), data));
    EXPECT_EQ(PLT_ERROR_FILE_NOT_FOUND, PLTlastError());
    tree.writeFile("a.txt");
    EXPECT_EQ(0u, PLTfindFirstFile((tree / "*.hl7").c_str(), data));
    EXPECT_EQ(0u, PLTfindFirstFile((tree / "").c_str(), data));
}

// The same pattern is searched again right after the close, when a reused number would be most
// likely. A stale handle must fail instead of reaching the newer search.
TEST(PLTfileSystem, SearchHandlesAreNeverReused) {
    TestTempDir tree;
    tree.writeFile("a");
    PLTfindData data;
    PLTsearchHandle first = PLTfindFirstFile((tree / "*").c_str(), data);
    ASSERT_NE(0u, first);
    ASSERT_TRUE(PLTfindClose(first));
    PLTsearchHandle second = PLTfindFirstFile((tree / "*").c_str(), data);
    ASSERT_NE(0u, second);
    EXPECT_NE(first, second);

    // The closed handle stays dead.
    EXPECT_FALSE(PLTfindNextFile(first, data));
    EXPECT_FALSE(PLTfindClose(first));
    EXPECT_TRUE(PLTfindClose(second));
}

TEST(PLTfileSystem, EntryRemovedDuringTheSearchIsSkipped) {
    TestTempDir tree;
    tree.writeFile("a");
    tree.writeFile("b");
    tree.writeFile("c");
    PLTfindData data;
    PLTsearchHandle search = PLTfindFirstFile((tree / "*").c_str(), data);
    ASSERT_NE(0u, search);
    EXPECT_EQ("a", data.Name);
    // Names come in sorted order, so "b" is the very entry the next call would have returned. The
    // search must move on to "c" rather than stop or report a file that is gone.
    ASSERT_EQ(0, unlink((tree / "b").c_str()));
    ASSERT_TRUE(PLTfindNextFile(search, data));
    EXPECT_EQ("c", data.Name);
    EXPECT_FALSE(PLTfindNextFile(search, data));
    PLTfindClose(search);
}

// The third argument of PLTlistDirectory sees every entry first and returns false to drop it. All
// four entries are screened, but "other" is refused and never reaches the visitor, which gets
// three.
TEST(PLTfileSystem, AListingScreensEachEntryBeforeDescribingIt) {
    TestTempDir tree;
    tree.writeFile("file", "x");
    tree.writeFile("other", "y");
    ASSERT_EQ(0, mkdir((tree / "dir").c_str(), 0700));
    ASSERT_EQ(0, symlink("file", (tree / "link").c_str()));
    struct stat status {};
    ASSERT_EQ(0, stat((tree / "file").c_str(), &status));

    std::map<std::string, PLTlistedEntry> screened;
    std::set<std::string> visited;
    ASSERT_TRUE(PLTlistDirectory(
        tree.path().c_str(), [&](const PLTfindData& data) { visited.insert(data.Name); },
        [&](const PLTlistedEntry& entry) {
            screened[entry.Name] = entry;
            return std::string(entry.Name) != "other";
        }));
    EXPECT_EQ((std::set<std::string>{"dir", "file", "link"}), visited);
    ASSERT_EQ(4u, screened.size());
    // The kind is that of the entry itself: the link leads to a regular file, yet it counts as
    // neither file nor directory.
    const struct {
        const char* Name;
        bool IsFile;
        bool IsDirectory;
    } kinds[] = {{"file", true, false}, {"other", true, false}, {"dir", false, true}, {"link", false, false}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.Name);
        EXPECT_EQ(kind.IsFile, screened[kind.Name].IsFile);
        EXPECT_EQ(kind.IsDirectory, screened[kind.Name].IsDirectory);
    }
    // The file's identity is its inode number, the same one that stat gives.
    EXPECT_EQ(static_cast<uint64_t>(status.st_ino), screened["file"].FileId);
}

TEST(PLTfileSystem, AttributesTimesAndSizes) {
    TestTempDir tree;
    const std::string file = tree.writeFile("data.bin", "12345");
    tree.makeDir("dir");
    ASSERT_EQ(0, symlink((tree / "dir").c_str(), (tree / "link").c_str()));
    ASSERT_EQ(0, symlink((tree / "gone").c_str(), (tree / "dangling").c_str()));

    // 1 January 2001 00:00:00 UTC, and 100 ns past it.
    const struct timespec times[2] = {{978307200, 100}, {978307200, 100}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, file.c_str(), times, 0));
    // File times count 100 ns steps from 1601, which lies 11644473600 seconds before the Unix
    // epoch. The sum is 12622780800 seconds, or 126227808000000000 steps, and the extra 100 ns add
    // the final 1.
    const PLTfileTime expected = (978307200ull + 11644473600ull) * 10000000ull + 1;

    PLTfindData data;
    ASSERT_TRUE(PLTgetFileAttributes(file.c_str(), data));
    EXPECT_EQ("data.bin", data.Name);
    EXPECT_EQ(5u, data.Size);
    EXPECT_EQ(expected, data.LastWriteTime);
    EXPECT_EQ(expected, data.LastAccessTime);
    // The birth time (now) where the file system keeps one, else the write time.
    EXPECT_GE(data.CreationTime, expected);
    EXPECT_EQ(0u, data.Attributes & PLT_FILE_ATTRIBUTE_DIRECTORY);

    // A trailing slash after a directory is accepted and does not become part of the name.
    ASSERT_TRUE(PLTgetFileAttributes((tree / "dir/").c_str(), data));
    EXPECT_EQ("dir", data.Name);
    EXPECT_EQ(PLT_FILE_ATTRIBUTE_DIRECTORY, data.Attributes & (PLT_FILE_ATTRIBUTE_DIRECTORY | 0x400));

    // A link to a directory carries both attributes. A dangling link still succeeds, because the
    // link itself exists, but has only the reparse-point attribute.
    ASSERT_TRUE(PLTgetFileAttributes((tree / "link").c_str(), data));
    EXPECT_EQ(PLT_FILE_ATTRIBUTE_DIRECTORY | PLT_FILE_ATTRIBUTE_REPARSE_POINT,
              data.Attributes & (PLT_FILE_ATTRIBUTE_DIRECTORY | PLT_FILE_ATTRIBUTE_REPARSE_POINT));
    ASSERT_TRUE(PLTgetFileAttributes((tree / "dangling").c_str(), data));
    EXPECT_EQ(PLT_FILE_ATTRIBUTE_REPARSE_POINT,
              data.Attributes & (PLT_FILE_ATTRIBUTE_DIRECTORY | PLT_FILE_ATTRIBUTE_REPARSE_POINT));
    EXPECT_TRUE(PLTisSymbolicLink((tree / "link").c_str()));
    EXPECT_FALSE(PLTisSymbolicLink((tree / "dir").c_str()));

    // The leading dot alone makes the file hidden.
    ASSERT_TRUE(PLTgetFileAttributes(tree.writeFile(".profile").c_str(), data));
    EXPECT_NE(0u, data.Attributes & PLT_FILE_ATTRIBUTE_HIDDEN);

    // A trailing "/" after a file name does not lead anywhere.
    EXPECT_FALSE(PLTgetFileAttributes((file + "/").c_str(), data));
    EXPECT_FALSE(PLTgetFileAttributes((tree / "missing").c_str(), data));
    EXPECT_EQ(PLT_ERROR_FILE_NOT_FOUND, PLTlastError());
}

TEST(PLTfileSystem, SizesAboveFourGibibytes) {
    TestTempDir tree;
    const std::string file = tree.writeFile("sparse");
    // Truncating upwards sets the size without writing the data. The size is above 4294967296, so
    // a value cut to 32 bits would come out as 705032704.
    ASSERT_EQ(0, truncate(file.c_str(), 5000000000ll));
    uint64_t size = 0;
    ASSERT_TRUE(PLTfileSize(file.c_str(), size));
    EXPECT_EQ(5000000000ull, size);
    PLTfindData data;
    ASSERT_NE(0u, PLTfindFirstFile((tree / "sparse").c_str(), data));
    EXPECT_EQ(5000000000ull, data.Size);
}

TEST(PLTfileSystem, RenameNeverReplaces) {
    TestTempDir tree;
    const std::string from = tree.writeFile("from", "new");
    const std::string to = tree.writeFile("to", "old");
    // Cleared so that EEXIST can only come from the rename. The call reports its failure in errno
    // and in PLTlastError alike.
    errno = 0;
    EXPECT_FALSE(PLTrenameNoReplace(from.c_str(), to.c_str()));
    EXPECT_EQ(EEXIST, errno);
    EXPECT_EQ(PLT_ERRNO_BASE | EEXIST, PLTlastError());
    uint64_t size = 0;
    // After the refused rename the source must still be there; only its presence matters here, not
    // the size.
    EXPECT_TRUE(PLTfileSize(from.c_str(), size));
    EXPECT_TRUE(PLTaccess(to.c_str(), 0));

    EXPECT_TRUE(PLTrenameNoReplace(from.c_str(), (tree / "moved").c_str()));
    EXPECT_FALSE(PLTaccess(from.c_str(), 0));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_TRUE(PLTaccess((tree / "moved").c_str(), 0));
}

TEST(PLTfileSystem, MakeAndRemove) {
    TestTempDir tree;
    // The mask can only be read by setting it, so it is set to 0 and put back at once. It belongs
    // to the whole process, and directories made in between would get wider modes.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat status {};

    ASSERT_TRUE(PLTmakeDirectory((tree / "private").c_str(), 0700));
    ASSERT_EQ(0, stat((tree / "private").c_str(), &status));
    EXPECT_EQ(0700u & ~mask, status.st_mode & 07777);

    // 0x1777 is no mode: the default is taken.
    ASSERT_TRUE(PLTmakeDirectory((tree / "default").c_str(), 0x1777));
    ASSERT_EQ(0, stat((tree / "default").c_str(), &status));
    // The process mask still applies to the default: with a mask of 022, 0777 becomes 0755.
    EXPECT_EQ(0777u & ~mask, status.st_mode & 07777);

    // A directory that already exists is a failure, not a quiet success.
    EXPECT_FALSE(PLTmakeDirectory((tree / "default").c_str(), 0777));
    EXPECT_EQ(EEXIST, errno);

    // Removing a file name never removes a directory, and a link goes as a link.
    EXPECT_FALSE(PLTremoveFile((tree / "default").c_str()));
    ASSERT_EQ(0, symlink((tree / "default").c_str(), (tree / "link").c_str()));
    EXPECT_TRUE(PLTremoveFile((tree / "link").c_str()));
    // The link's target must have survived the removal of the link.
    EXPECT_TRUE(PLTaccess((tree / "default").c_str(), 0));

    EXPECT_TRUE(PLTremoveDirectory((tree / "default").c_str()));
    EXPECT_FALSE(PLTremoveDirectory((tree / "default").c_str()));
    EXPECT_EQ(PLT_ERROR_FILE_NOT_FOUND, PLTlastError());
}

TEST(PLTfileSystem, DirectoriesOfTheProcess) {
    std::string exe;
    ASSERT_TRUE(PLTgetModuleFileName(nullptr, exe));
    EXPECT_EQ('/', exe[0]);
    // This ties the test to the executable's name: a test program built under a name without
    // "test_platform" fails here.
    EXPECT_NE(std::string::npos, exe.find("test_platform"));

    std::string libc;
    // A module is found by name only if the process has loaded it, as it has the C library; the
    // made-up name below gives file not found.
    ASSERT_TRUE(PLTgetModuleFileName("libc.so.6", libc));
    EXPECT_NE(std::string::npos, libc.find("libc"));
    EXPECT_FALSE(PLTgetModuleFileName("libkova-not-loaded.so", libc));
    EXPECT_EQ(PLT_ERROR_FILE_NOT_FOUND, PLTlastError());

    std::string temp;
    ASSERT_TRUE(PLTgetTempPath(temp));
    // The path ends with a slash, so a file name can be appended directly.
    EXPECT_EQ('/', temp.back());

    std::string cwd;
    ASSERT_TRUE(PLTgetCurrentDirectory(cwd));
    EXPECT_EQ('/', cwd[0]);

    TestTempDir tree;
    std::string inside;
    {
        TestWorkingDirectory restore;
        ASSERT_TRUE(PLTchangeDirectory(tree.path().c_str()));
        ASSERT_TRUE(PLTgetCurrentDirectory(inside));
    }
    // The current directory comes back with symbolic links resolved, and the temporary path may
    // pass through one, so the comparison uses the resolved path. The buffer from realpath belongs
    // to the caller and is freed below.
    char* real = realpath(tree.path().c_str(), nullptr);
    ASSERT_NE(nullptr, real);
    EXPECT_EQ(std::string(real), inside);
    free(real);
    EXPECT_FALSE(PLTchangeDirectory((tree / "missing").c_str()));
}

TEST(PLTfileSystem, ShortPathIsThePathItselfWhenItExists) {
    TestTempDir tree;
    std::string out;
    ASSERT_TRUE(PLTgetShortPathName((tree.path() + "/").c_str(), out));
    // The path comes back unchanged, with its trailing slash.
    EXPECT_EQ(tree.path() + "/", out);
    EXPECT_FALSE(PLTgetShortPathName((tree / "missing").c_str(), out));
    EXPECT_EQ(PLT_ERROR_FILE_NOT_FOUND, PLTlastError());
}

TEST(PLTfileSystemThreads, SearchesOnSeveralThreadsGetDistinctHandles) {
    TestTempDir tree;
    tree.writeFile("a");
    tree.writeFile("b");
    const std::string pattern = tree / "*";
    constexpr int Threads = 4;
    constexpr int Rounds = 200;
    // The outer vector gets its full size before any thread starts, and each worker appends only
    // to its own inner vector, so no lock is needed.
    std::vector<std::vector<PLTsearchHandle>> handles(Threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < Rounds; ++i) {
                PLTfindData data;
                const PLTsearchHandle search = PLTfindFirstFile(pattern.c_str(), data);
                handles[t].push_back(search);
                while (PLTfindNextFile(search, data)) {
                }
                PLTfindClose(search);
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    std::set<PLTsearchHandle> distinct;
    for (const auto& list : handles) {
        distinct.insert(list.begin(), list.end());
    }
    // A failed search would have stored 0. Without failures or repeats, 4 threads with 200 rounds
    // leave 800 different handles.
    EXPECT_EQ(0u, distinct.count(0));
    EXPECT_EQ(static_cast<size_t>(Threads * Rounds), distinct.size());
}

namespace {

// Turns a result into text, so that a failed comparison prints names instead of raw enum values.
// The final return serves values outside the four enumerators.
const char* checkName(PLTregularFileCheck check) {
    switch (check) {
    case PLTregularFileCheck::Opened:
        return "Opened";
    case PLTregularFileCheck::NotOpened:
        return "NotOpened";
    case PLTregularFileCheck::NotRegular:
        return "NotRegular";
    case PLTregularFileCheck::KernelFiles:
        return "KernelFiles";
    }
    return "?";
}

// Any descriptor that the listing itself holds open is counted too. It is there in every call, so
// it cancels out when two counts are compared.
int openDescriptorCount() {
    int count = 0;
    PLTlistDirectory("/proc/self/fd", [&](const PLTfindData&) { ++count; });
    return count;
}

} // namespace

TEST(PLTfileSystem, OpenRegularFileTakesOnlyStoredRegularFilesWhateverTheNameLeadsTo) {
    TestTempDir dir;
    const std::string file = dir.writeFile("store.pfx", "twelve bytes");
    ASSERT_EQ(0, mkfifo((dir / "fifo").c_str(), 0600));
    ASSERT_EQ(0, symlink(file.c_str(), (dir / "link to file").c_str()));
    ASSERT_EQ(0, symlink("/proc/self/environ", (dir / "environ").c_str()));
    ASSERT_EQ(0, symlink((dir / "fifo").c_str(), (dir / "link to fifo").c_str()));
    ASSERT_EQ(0, symlink("/dev/zero", (dir / "zero").c_str()));
    dir.makeDir("directory");
    const struct {
        std::string Path;
        PLTregularFileCheck Expected;
    } cases[] = {
        {file, PLTregularFileCheck::Opened},
        {dir / "link to file", PLTregularFileCheck::Opened},
        {dir / "missing", PLTregularFileCheck::NotOpened},
        {dir / "directory", PLTregularFileCheck::NotRegular},
        // No writer: an open that waited would hang the test here.
        {dir / "fifo", PLTregularFileCheck::NotRegular},
        {dir / "link to fifo", PLTregularFileCheck::NotRegular},
        {"/dev/zero", PLTregularFileCheck::NotRegular},
        {dir / "zero", PLTregularFileCheck::NotRegular},
        {"/proc/self/environ", PLTregularFileCheck::KernelFiles},
        {dir / "environ", PLTregularFileCheck::KernelFiles},
        {"/sys/kernel/mm/transparent_hugepage/enabled", PLTregularFileCheck::KernelFiles},
    };
    // Taken before the cases run and compared after them, so a descriptor left open by any
    // outcome, refused files included, shows up.
    const int before = openDescriptorCount();
    for (const auto& c : cases) {
        // The rfind from position 0 tests for a prefix, so only the /sys case may be skipped; the
        // others must be there.
        if (c.Path.rfind("/sys/", 0) == 0 && access(c.Path.c_str(), R_OK) != 0) {
            continue; // no such file on this kernel
        }
        PLTregularFile opened;
        EXPECT_STREQ(checkName(c.Expected), checkName(PLTopenRegularFile(c.Path.c_str(), opened))) << c.Path;
        if (c.Expected == PLTregularFileCheck::Opened) {
            struct stat status {};
            // This uses the path of the file itself, so a file opened through the link must report
            // the identity of its target.
            ASSERT_EQ(0, stat(file.c_str(), &status));
            EXPECT_EQ(12u, opened.Size);
            EXPECT_EQ(status.st_dev, opened.Identity.Device);
            EXPECT_EQ(status.st_ino, opened.Identity.FileId);
            char bytes[16] = {};
            // The descriptor must still stand at the start of the file. The 12 bytes leave zeros
            // in the 16-byte buffer, which end the string for the comparison below.
            EXPECT_EQ(12, read(opened.Descriptor, bytes, sizeof bytes));
            EXPECT_STREQ("twelve bytes", bytes);
            EXPECT_EQ(FD_CLOEXEC, fcntl(opened.Descriptor, F_GETFD) & FD_CLOEXEC);
            // On success the descriptor belongs to the caller. On a refusal it is -1 and there is
            // nothing to close.
            close(opened.Descriptor);
        } else {
            EXPECT_EQ(-1, opened.Descriptor) << c.Path;
        }
    }
    EXPECT_EQ(before, openDescriptorCount());

    PLTregularFile opened;
    // Only the error matters here: a missing file sets both errno and PLTlastError.
    PLTopenRegularFile((dir / "missing").c_str(), opened);
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(PLT_ERROR_FILE_NOT_FOUND, PLTlastError());
}

// devtmpfs reports itself as tmpfs: only the mount table tells a file there from one in /tmp.
TEST(PLTfileSystem, OpenRegularFileRefusesARegularFileOnDevtmpfsButNotOnTmpfs) {
    char devName[] = "/dev/kova-test-XXXXXX";
    // mkstemp writes the chosen name into the array, which is why devName is not a constant.
    // Making a file in /dev usually needs privileges, so a failure skips the test.
    const int made = mkstemp(devName);
    if (made < 0) {
        GTEST_SKIP() << "no file can be made in /dev here";
    }
    close(made);
    struct statfs system {};
    const bool isTmpfsType = statfs(devName, &system) == 0 && system.f_type == TMPFS_MAGIC;
    PLTregularFile opened;
    const PLTregularFileCheck check = PLTopenRegularFile(devName, opened);
    // Removed before the checks that may skip the test, so no file stays behind in /dev. The
    // result was already taken while the file existed.
    unlink(devName);
    std::ifstream mounts("/proc/self/mounts");
    std::string line;
    bool devtmpfs = false;
    while (std::getline(mounts, line)) {
        // In a mount line the mount point is followed by the file-system type, so this text
        // matches only a devtmpfs mounted on /dev itself.
        devtmpfs = devtmpfs || line.find(" /dev devtmpfs ") != std::string::npos;
    }
    // Both conditions are needed: the case under test is a devtmpfs whose type number reads as
    // tmpfs.
    if (!isTmpfsType || !devtmpfs) {
        GTEST_SKIP() << "/dev is no devtmpfs here";
    }
    EXPECT_STREQ("KernelFiles", checkName(check));

    char shmName[] = "/dev/shm/kova-test-XXXXXX";
    const int shm = mkstemp(shmName);
    if (shm >= 0) {
        close(shm);
        // /dev/shm is usually a real tmpfs with that same type number, so a refusal based on the
        // number alone would fail here.
        EXPECT_STREQ("Opened", checkName(PLTopenRegularFile(shmName, opened)));
        close(opened.Descriptor);
        unlink(shmName);
    }
}
