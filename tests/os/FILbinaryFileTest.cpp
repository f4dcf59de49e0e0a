// Tests of the binary file in both kinds: modes, positions, the missing-directory rule, errors.
#include "FILbinaryFile.h"
#include "COLerror.h"
#include "FILfileTestSupport.h"
#include "TestTempDir.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using filtest::contentOf;
using filtest::exists;

namespace {

// Every TEST_P here runs twice, once for a Buffered and once for an Unbuffered file, and expects
// the same behaviour from both. The kinds differ visibly in the function named in some error
// texts, such as fwrite against write. A typical test prepares a path in Temp, works on a
// FILbinaryFile through the read and write helpers, closes it and compares the bytes on disk.
// Closing first matters, since a buffered file may still hold bytes in memory. Failing calls run
// inside errorOf, which hands back the error's text and, when asked, its code.
class FILbinaryFileKinds : public ::testing::TestWithParam<FILbinaryFile::FILtype> {
protected:
    FILbinaryFile::FILtype kind() const { return GetParam(); }
    // Serves to choose the function name that an expected error text must contain.
    bool buffered() const { return kind() == FILbinaryFile::Buffered; }

    // Returns just the bytes that came: the string starts at the requested length and shrinks to
    // the count read, so a read at the end gives an empty string.
    std::string read(FILbinaryFile& file, uint32_t count) {
        std::string bytes(count, '\0');
        bytes.resize(file.read(&bytes[0], count));
        return bytes;
    }
    // Expects the whole block to be taken in one call; a short count is recorded as a failure but
    // the test goes on.
    void write(FILbinaryFile& file, const std::string& bytes) {
        EXPECT_EQ(bytes.size(), file.write(bytes.data(), static_cast<uint32_t>(bytes.size())));
    }

    // The framework builds a new fixture object for each test, so both kinds start with a
    // directory of their own.
    TestTempDir Temp;
};

// Gives the test instances readable suffixes instead of the framework's running numbers.
std::string kindName(const ::testing::TestParamInfo<FILbinaryFile::FILtype>& info) {
    return info.param == FILbinaryFile::Buffered ? "Buffered" : "Unbuffered";
}

INSTANTIATE_TEST_SUITE_P(Both, FILbinaryFileKinds,
                         ::testing::Values(FILbinaryFile::Buffered, FILbinaryFile::Unbuffered), kindName);

} // namespace

TEST_P(FILbinaryFileKinds, CreateEmptiesAnExistingFile) {
    const std::string path = Temp.writeFile("f", "old content");
    FILbinaryFile file(path.c_str(), FILbinaryFile::Create, kind(), nullptr);
    EXPECT_TRUE(file.isOpen());
    EXPECT_EQ(0u, file.size());
    write(file, "abc");
    // The write left the position at 3, so reading back needs the step to the start. It also shows
    // that a file opened with Create can be read.
    file.setPosition(0);
    EXPECT_EQ("abc", read(file, 10));
    file.close();
    EXPECT_EQ("abc", contentOf(path));
}

TEST_P(FILbinaryFileKinds, AppendWritesAtTheEndWhereverThePositionStands) {
    const std::string path = Temp.writeFile("f", "abc");
    FILbinaryFile file(path.c_str(), FILbinaryFile::Append, kind(), nullptr);
    // The position is moved on purpose before each write, and the writes must ignore it: "abc"
    // becomes "abcde" and then "abcdef".
    file.setPosition(0);
    write(file, "de");
    file.setPosition(0);
    EXPECT_EQ("ab", read(file, 2)); // reading is allowed
    write(file, "f");
    file.close();
    EXPECT_EQ("abcdef", contentOf(path));

    // A missing file is made.
    FILbinaryFile made((Temp / "new").c_str(), FILbinaryFile::Append, kind(), nullptr);
    write(made, "x");
    made.close();
    EXPECT_EQ("x", contentOf(Temp / "new"));
}

TEST_P(FILbinaryFileKinds, ReadWriteKeepsTheContentsAndAlternatesReadsAndWrites) {
    const std::string path = Temp.writeFile("f", "abcdef");
    FILbinaryFile file(path.c_str(), FILbinaryFile::ReadWrite, kind(), nullptr);
    // The position runs 0 to 2 by this read, to 4 by the write of "XY" and to 5 by the read of
    // "e". C streams require a repositioning between reading and writing, and the test makes none,
    // so the class has to see to it for the buffered kind.
    EXPECT_EQ("ab", read(file, 2));
    write(file, "XY");             // right after a read: at the position the read left
    EXPECT_EQ("e", read(file, 1)); // right after a write
    EXPECT_EQ(5u, file.position());
    file.close();
    EXPECT_EQ("abXYef", contentOf(path));
}

TEST_P(FILbinaryFileKinds, ReadOnlyReadsIgnoresFlushAndRefusesWrites) {
    const std::string path = Temp.writeFile("f", "abc");
    FILbinaryFile file(path.c_str(), FILbinaryFile::ReadOnly, kind(), nullptr);
    // The end shows only once a read has come up against it: false on the fresh file, true after
    // 10 bytes were asked for and 3 came.
    EXPECT_FALSE(file.isEndOfReadable());
    EXPECT_EQ("abc", read(file, 10));
    EXPECT_TRUE(file.isEndOfReadable());
    EXPECT_EQ("", read(file, 10)); // at the end: 0
    EXPECT_TRUE(file.isEndOfReadable());
    // Nothing can be pending in a file opened for reading, and the call must pass without an
    // error.
    file.flush();

    file.setPosition(0);
    uint32_t code = 0;
    const std::string expected =
        std::string(buffered() ? "fwrite" : "write") + " failed on '" + path + "': Bad file descriptor";
    // The system itself refuses to write through a read-only descriptor with EBADF. For the
    // buffered kind this must come out of the write call itself, not of a later flush.
    EXPECT_EQ(expected, errorOf([&] { file.write("x", 1); }, &code));
    EXPECT_EQ(static_cast<uint32_t>(EBADF), code);
    file.close();
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(path, file.name().c_str()); // the name stays
    EXPECT_EQ("abc", contentOf(path));
}

TEST_P(FILbinaryFileKinds, WritersMakeTwoMissingDirectoryLevels) {
    for (FILbinaryFile::FILmode mode : {FILbinaryFile::Create, FILbinaryFile::Append}) {
        // The mode's number becomes the top directory, so the second round cannot profit from
        // directories made in the first.
        const std::string path = Temp / (std::to_string(mode) + "/deeper/file.txt");
        FILbinaryFile file(path.c_str(), mode, kind(), nullptr);
        write(file, "made");
        file.close();
        EXPECT_EQ("made", contentOf(path)) << mode;
    }

    // ReadWrite makes the directories too, but the file itself must exist.
    const std::string path = Temp / "rw/deeper/file.txt";
    uint32_t code = 0;
    // The directories are made before the open fails for good, so they remain although no file was
    // created.
    EXPECT_EQ(
        "Open file '" + path + "' failed: No such file or directory",
        errorOf([&] { FILbinaryFile(path.c_str(), FILbinaryFile::ReadWrite, kind(), nullptr); }, &code));
    // The code is the system's ENOENT, which is 2 on Linux.
    EXPECT_EQ(2u, code);
    EXPECT_TRUE(exists(Temp / "rw/deeper"));
}

TEST_P(FILbinaryFileKinds, ReadOnlyOnAMissingFileFailsAndMakesNothing) {
    const std::string path = Temp / "missing/deeper/file.txt";
    // The object is built closed and opened separately, so it outlives the failed open and its
    // state can be examined.
    FILbinaryFile file(kind());
    uint32_t code = 0;
    EXPECT_EQ("Open file '" + path + "' failed: No such file or directory",
              errorOf([&] { file.open(path.c_str(), FILbinaryFile::ReadOnly); }, &code));
    EXPECT_EQ(2u, code);
    EXPECT_FALSE(exists(Temp / "missing"));
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(path, file.name().c_str());
}

TEST_P(FILbinaryFileKinds, AFileWhereTheDirectoryShouldBe) {
    Temp.writeFile("plain", "x");
    const std::string path = Temp / "plain/file.txt";
    uint32_t code = 0;
    // The class words this refusal itself, so the code is the general one and not an errno value.
    EXPECT_EQ("Could not create " + path + " because '" + Temp.path() + "/plain/' is not a directory.",
              errorOf([&] { FILbinaryFile(path.c_str(), FILbinaryFile::Create, kind(), nullptr); }, &code));
    EXPECT_EQ(COL_ERROR_GENERAL, code);

    // Further down, the directory maker finds the file on its way.
    const std::string deeper = Temp / "plain/sub/file.txt";
    // One more level in the path moves the failure to the step that creates directories, which
    // reports the full target directory and the part of it that turned out to be a file.
    EXPECT_EQ("Error creating directory for '" + Temp.path() + "/plain/sub/', '" + Temp.path() +
                  "/plain is a file, not a directory.",
              errorOf([&] { FILbinaryFile(deeper.c_str(), FILbinaryFile::Append, kind(), nullptr); }));
    EXPECT_EQ("x", contentOf(Temp / "plain"));
}

TEST_P(FILbinaryFileKinds, OpenFailuresOtherThanAMissingDirectory) {
    // A directory is not a file, whatever the mode; the existing directory is not retried.
    const std::string directory = Temp.makeDir("dir");
    for (FILbinaryFile::FILmode mode : {FILbinaryFile::ReadOnly, FILbinaryFile::Create}) {
        uint32_t code = 0;
        // On Linux a plain open of a directory for reading succeeds, so ReadOnly must detect the
        // directory separately, while an open for writing fails with EISDIR by itself.
        EXPECT_EQ("Open file '" + directory + "' failed: Is a directory",
                  errorOf([&] { FILbinaryFile(directory.c_str(), mode, kind(), nullptr); }, &code));
        EXPECT_EQ(static_cast<uint32_t>(EISDIR), code);
    }
}

TEST_P(FILbinaryFileKinds, AnUnknownModeClosesTheOldFileAndKeepsTheNewName) {
    const std::string first = Temp / "first";
    FILbinaryFile file(first.c_str(), FILbinaryFile::Create, kind(), nullptr);
    write(file, "kept");
    uint32_t code = 0;
    // The old file is closed and the new name stored before the mode is rejected, so afterwards
    // the object is closed but carries the second name.
    EXPECT_EQ("Unknown File Parameter",
              errorOf([&] { file.open((Temp / "second").c_str(), static_cast<FILbinaryFile::FILmode>(4)); },
                      &code));
    EXPECT_EQ(COL_ERROR_GENERAL, code);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(Temp / "second", file.name().c_str());
    // The earlier bytes arrived on disk, so the implied close wrote out what the buffer held.
    EXPECT_EQ("kept", contentOf(first));
    EXPECT_FALSE(exists(Temp / "second"));

    // The object stays usable.
    file.open(first.c_str(), FILbinaryFile::ReadOnly);
    EXPECT_EQ("kept", read(file, 10));
}

TEST_P(FILbinaryFileKinds, SizeLeavesThePositionAndCountsNewBytes) {
    FILbinaryFile file((Temp / "f").c_str(), FILbinaryFile::Create, kind(), nullptr);
    // A null pointer is accepted together with a count of zero.
    EXPECT_EQ(0u, file.write(nullptr, 0)); // nothing at all
    EXPECT_EQ(0u, file.size());
    write(file, "hello");
    file.setPosition(2);
    // The size includes bytes that may still be in the buffer, and finding it must not disturb the
    // position.
    EXPECT_EQ(5u, file.size());
    EXPECT_EQ(2u, file.position());
    // Four bytes from position 2 overwrite "llo" and add one, which takes the size from 5 to 6.
    write(file, "XYZW");
    EXPECT_EQ(6u, file.size());
    EXPECT_EQ(6u, file.position());
    file.close();
    EXPECT_EQ("heXYZW", contentOf(Temp / "f"));
}

TEST_P(FILbinaryFileKinds, PositionsAndSizesBeyondFourGibibytes) {
    // A sparse file: nothing is written below the far offset.
    const uint64_t far = 5000000000ull;
    FILbinaryFile file((Temp / "big").c_str(), FILbinaryFile::Create, kind(), nullptr);
    // Moving beyond the end writes nothing by itself; the file grows only with the next write.
    file.setPosition64(far);
    write(file, "z");
    EXPECT_EQ(far + 1, file.size());
    EXPECT_EQ(far + 1, file.position64());
    // 5000000001 does not fit into 32 bits, and position returns the remainder after 4294967296,
    // which is 705032705. Callers with large files need position64.
    EXPECT_EQ(static_cast<uint32_t>(far + 1), file.position()); // the low half
    file.setPosition64(far);
    EXPECT_EQ("z", read(file, 5));

    uint32_t code = 0;
    // The division sign binds tighter than the plus, so the path is put together before it joins
    // the text.
    const std::string expected = std::string(buffered() ? "fseek" : "lseek") +
                                 " failed to move to 9223372036854775808 on '" + Temp / "big" +
                                 "': Invalid argument";
    // 1 shifted by 63 is one more than the largest signed 64-bit offset, so the system sees a
    // negative offset and refuses it. The position stays where the read left it.
    EXPECT_EQ(expected, errorOf([&] { file.setPosition64(1ull << 63); }, &code));
    EXPECT_EQ(static_cast<uint32_t>(EINVAL), code);
    EXPECT_EQ(far + 1, file.position64());
}

TEST_P(FILbinaryFileKinds, AClosedFileFailsInsteadOfCrashing) {
    // Built with a kind only, the object has neither a descriptor nor a name, which is why the
    // quotes in the texts below are empty.
    FILbinaryFile file(kind());
    EXPECT_FALSE(file.isOpen());
    char byte = 0;
    const char* readText =
        buffered() ? "fread failed on '': Bad file descriptor" : "read failed on '': Bad file descriptor";
    EXPECT_EQ(readText, errorOf([&] { file.read(&byte, 1); }));
    EXPECT_EQ(std::string(buffered() ? "fwrite" : "write") + " failed on '': Bad file descriptor",
              errorOf([&] { file.write("x", 1); }));
    EXPECT_EQ(std::string(buffered() ? "ftell" : "lseek") + " failed on '': Bad file descriptor",
              errorOf([&] { file.position64(); }));
    // Unlike reading, writing and asking for the position, these two calls pass silently on a file
    // that was never opened.
    file.flush();
    file.close();
}

namespace {

/// Records the size of every write it takes, and the bytes.
class ChunkSink : public COLsink {
public:
    // Takes everything and says so by returning the full count, so the file never meets a short
    // write in its sink.
    uint32_t write(const void* data, uint32_t count) override {
        Sizes.push_back(count);
        Bytes.append(static_cast<const char*>(data), count);
        return count;
    }
    std::vector<uint32_t> Sizes;
    std::string Bytes;
};

} // namespace

TEST_P(FILbinaryFileKinds, ASourceDeliversChunksUntilOneComesShort) {
    struct Case {
        size_t size;
        std::vector<uint32_t> chunks; // what three writeChunk(1024) calls deliver
        std::vector<bool> ended;      // the end of source after each
    } cases[] = {
        {2500, {1024, 1024, 452}, {false, false, true}},
        {2048, {1024, 1024}, {false, false, true}}, // the third delivers nothing and ends
    };
    // 2500 bytes give 1024, 1024 and 452, and the short third chunk marks the end. 2048 bytes give
    // two full chunks, after which the end is still unknown; the third call finds nothing, marks
    // the end and does not call the sink, so Sizes keeps two entries.
    for (const Case& c : cases) {
        const std::string content = filtest::patterned(c.size);
        const std::string path = Temp.writeFile("source", content);
        ChunkSink sink;
        FILbinaryFile file(path.c_str(), FILbinaryFile::ReadOnly, kind(), &sink);
        for (int i = 0; i < 3; ++i) {
            file.writeChunk(1024);
            EXPECT_EQ(c.ended[i], file.isEndOfSource()) << c.size << " chunk " << i;
        }
        EXPECT_EQ(c.chunks, sink.Sizes) << c.size;
        EXPECT_TRUE(content == sink.Bytes);

        // writeAll runs from the position to the end and leaves the file at the start.
        file.setSourcePosition(100);
        COLstring all;
        // Replaces the ChunkSink as the receiver, so the remaining bytes collect in the string.
        file.setNext(&all);
        file.writeAll(1024);
        EXPECT_TRUE(content.substr(100) == std::string(all.c_str(), all.size()));
        EXPECT_EQ(0u, file.readPosition());
    }

    FILbinaryFile unattached((Temp / "source").c_str(), FILbinaryFile::ReadOnly, kind(), nullptr);
    // Without an attached sink, writeChunk fails its precondition instead of reading and dropping
    // bytes.
    EXPECT_EQ("Failed  precondition:pNext != 0", errorOf([&] { unattached.writeChunk(1024); }));
}

TEST_P(FILbinaryFileKinds, AsAReadable) {
    const std::string path = Temp.writeFile("f", "0123456789");
    FILbinaryFile file(path.c_str(), FILbinaryFile::ReadOnly, kind(), nullptr);
    // Working through the base class checks the calls as generic reading code would make them.
    COLreadable& readable = file;
    readable.setReadPosition(4);
    char bytes[3];
    EXPECT_EQ(3u, readable.read(bytes, 3));
    EXPECT_EQ("456", std::string(bytes, 3));
    EXPECT_EQ(7u, readable.readPosition());
    // The source position and the read position are one and the same: moving the first to 8 makes
    // an ordinary read continue with "89".
    file.setSourcePosition(8);
    EXPECT_EQ("89", read(file, 5));
}

TEST_P(FILbinaryFileKinds, FilesAreCloseOnExecAndTakeTheirPermissions) {
    const std::string path = Temp / "secret";
    FILbinaryFile file(path.c_str(), FILbinaryFile::Create, kind(), nullptr,
                       FILbinaryFile::PrivatePermissions);

    // Find the descriptor that leads to the file and read its flags.
    int found = 0;
    // The system lists the open descriptors of this process here as links to their files, which
    // allows a look at the descriptor without help from the class.
    DIR* descriptors = opendir("/proc/self/fd");
    ASSERT_NE(nullptr, descriptors);
    while (const dirent* entry = readdir(descriptors)) {
        char target[4096] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        // readlink does not add a terminating zero, so the buffer is zeroed and its last byte kept
        // out of reach. Entries that are not links, such as the dot names, fail here and are
        // skipped.
        if (readlink(link.c_str(), target, sizeof target - 1) > 0 && path == target) {
            std::ifstream info(std::string("/proc/self/fdinfo/") + entry->d_name);
            std::string key, flags;
            // Reads pairs of key and value until the key is "flags:", and leaves its value in
            // flags.
            while (info >> key >> flags && key != "flags:") {
            }
            // The kernel prints the flags in octal, hence the base of 8.
            EXPECT_NE(0, std::stoi(flags, nullptr, 8) & O_CLOEXEC);
            ++found;
        }
    }
    closedir(descriptors);
    // Exactly one match is needed: with none, the check in the loop would never have run.
    EXPECT_EQ(1, found);

    struct stat status {};
    ASSERT_EQ(0, stat(path.c_str(), &status));
    EXPECT_EQ(0600u, status.st_mode & 0777);

    // An existing file keeps its own permissions; a new one gets the default less the umask.
    ASSERT_EQ(0, chmod(path.c_str(), 0640));
    // The system applies the requested permissions only when it creates a file, so the 0640 set
    // above survives although PrivatePermissions is passed.
    file.open(path.c_str(), FILbinaryFile::Create, FILbinaryFile::PrivatePermissions);
    ASSERT_EQ(0, stat(path.c_str(), &status));
    EXPECT_EQ(0640u, status.st_mode & 0777);
    // The umask can be read only by setting it, so it is put back at once.
    const mode_t mask = umask(0);
    umask(mask);
    file.open((Temp / "ordinary").c_str(), FILbinaryFile::Create);
    ASSERT_EQ(0, stat((Temp / "ordinary").c_str(), &status));
    // With a umask of 022, for example, 0666 becomes 0644.
    EXPECT_EQ(0666u & ~mask, status.st_mode & 0777);
}
