// Tests of the whole-file writer: replace, create-only, no trace without a commit, modes, and a
// writer killed in the middle of its work.
#include "FILatomicFile.h"
#include "COLerror.h"
#include "COLostream.h"
#include "FILbinaryFile.h"
#include "TestDirectoryListing.h"
#include "TestTempDir.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Content goes into a FILatomicFile by write or through a COLostream, and the target path changes
// only at commit or commitNew. The tests then look at the result from outside the class: readFile
// for the bytes, modeOf for the permissions and a directory listing for leftover temporary files.
// The listing is compared as a whole, so one stray name fails the test. The last test forks
// writers and kills them to catch the target at arbitrary moments.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The mask keeps the set-id and sticky bits besides the nine permission bits, so an unwanted
// special bit shows up in the comparison too.
unsigned modeOf(const std::string& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

void commitText(const std::string& path, const std::string& text, bool isNew = false) {
    FILatomicFile file(path.c_str());
    COLostream stream(file);
    // Going through c_str ends the text at its first zero byte, so content with zero bytes has to
    // use write with a count.
    stream << text.c_str();
    if (isNew) {
        file.commitNew();
    } else {
        file.commit();
    }
}

} // namespace

TEST(FILatomicFile, CommitReplacesAndLeavesNoTemporaryFile) {
    TestTempDir dir;
    const std::string path = dir.writeFile("Configuration.xml", "old content that is longer");
    commitText(path, "new");
    EXPECT_EQ("new", readFile(path));
    EXPECT_EQ(std::vector<std::string>{"Configuration.xml"}, testDirectoryNames(dir.path()));
    EXPECT_EQ(0644u, modeOf(path)); // exactly, whatever the umask

    // Zero bytes are content like any other.
    FILatomicFile binary(path.c_str());
    // The count is explicit because the literal would otherwise seem to end after the first
    // character.
    binary.write("a\0b", 3);
    binary.commit();
    EXPECT_EQ(std::string("a\0b", 3), readFile(path));
}

TEST(FILatomicFile, CommitNewRefusesAnExistingFile) {
    TestTempDir dir;
    const std::string path = dir.writeFile("payload.1", "first");
    try {
        commitText(path, "second", true);
        // FAIL leaves the test by returning, not by throwing, so the handler below sees only
        // errors of the commit.
        FAIL() << "an existing file was replaced";
    } catch (const COLerror& error) {
        EXPECT_STREQ(("Could not create the file '" + path + "': File exists").c_str(), error.Description());
        EXPECT_EQ(uint32_t(EEXIST), error.Code());
    }
    // Unwinding has destroyed the file object by now, so the checks cover both the refused commit
    // and the cleanup after it.
    EXPECT_EQ("first", readFile(path));
    EXPECT_EQ(std::vector<std::string>{"payload.1"}, testDirectoryNames(dir.path()));

    commitText(dir / "payload.2", "fresh", true);
    EXPECT_EQ("fresh", readFile(dir / "payload.2"));
}

TEST(FILatomicFile, WithoutCommitNothingIsWritten) {
    TestTempDir dir;
    const std::string path = dir.writeFile("sender.xml", "old");
    {
        // The stream is declared after the file and so is destroyed first, while the file it
        // writes to still exists.
        FILatomicFile file(path.c_str());
        COLostream stream(file);
        stream << "never seen";
    }
    {
        // Here the target does not exist beforehand, and the listing below shows that it is not
        // created either.
        FILatomicFile file((dir / "absent.xml").c_str());
        file.write("x", 1);
    }
    EXPECT_EQ("old", readFile(path));
    EXPECT_EQ(std::vector<std::string>{"sender.xml"}, testDirectoryNames(dir.path()));
}

TEST(FILatomicFile, PrivateModeAndMissingDirectories) {
    TestTempDir dir;
    // The directory "common" does not exist yet; the commit has to make it.
    const std::string path = dir / "common/passwords.xml";
    FILatomicFile file(path.c_str(), FILbinaryFile::PrivatePermissions);
    file.write("secret", 6);
    file.commit();
    EXPECT_EQ("secret", readFile(path));
    EXPECT_EQ(0600u, modeOf(path));

    // A replaced file takes the writer's mode, not the old file's.
    ::chmod(path.c_str(), 0666);
    // The same object is committed a second time, so a commit does not use it up.
    file.commit();
    EXPECT_EQ(0600u, modeOf(path));

    // 01000 is the sticky bit, outside the nine permission bits, and the constructor already
    // refuses it.
    EXPECT_THROW(FILatomicFile(path.c_str(), FILbinaryFile::DefaultPermissions | 01000), COLerror);
}

TEST(FILatomicFile, ErrorsNameThePath) {
    TestTempDir dir;
    const std::string blocker = dir.writeFile("file");
    const std::string path = blocker + "/below";
    // Construction succeeds even for an impossible path; the error comes with the commit.
    FILatomicFile file(path.c_str());
    try {
        file.commit();
        FAIL() << "a file below a file was written";
    } catch (const COLerror& error) {
        // A position of 0 means the description begins with this text. The system's own wording
        // after it is left open, and the code is checked instead.
        EXPECT_EQ(0u, std::string(error.Description()).find("Could not replace the file '" + path + "': "))
            << error.Description();
        EXPECT_EQ(uint32_t(ENOTDIR), error.Code());
    }
}

// A writer killed at any moment leaves the old content or the new one, never a mix.
TEST(FILatomicFile, KilledWriterLeavesOldOrNewContent) {
    // The two contents differ in letter and in length (262144 and 307200 bytes), so a cut or mixed
    // file equals neither.
    TestTempDir dir;
    const std::string path = dir / "Configuration.xml";
    const std::string first(256 * 1024, 'a');
    const std::string second(300 * 1024, 'b');
    // This commit comes before the first fork, so a complete old content exists even if a child
    // dies before finishing its first commit.
    commitText(path, first);
    for (int round = 0; round < 8; ++round) {
        const pid_t child = ::fork();
        ASSERT_NE(-1, child);
        // The child loops until it is killed. After an error it leaves by _exit, which skips
        // destructors and the test framework's exit work that belong to the parent.
        if (child == 0) {
            try {
                for (int i = 0;; ++i) {
                    FILatomicFile file(path.c_str());
                    const std::string& text = i % 2 ? first : second;
                    file.write(text.data(), static_cast<uint32_t>(text.size()));
                    file.commit();
                }
            } catch (...) {
                ::_exit(1);
            }
        }
        ::usleep(static_cast<useconds_t>(2000 + round * 3000));
        ::kill(child, SIGKILL);
        int status = 0;
        // Waiting for the child guarantees that it is gone before the file is read, so nothing can
        // change the content during the check. The delay grows from 2 to 23 milliseconds over the
        // rounds to hit different moments.
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        const std::string content = readFile(path);
        EXPECT_TRUE(content == first || content == second) << "round " << round << ": " << content.size();
    }
}
