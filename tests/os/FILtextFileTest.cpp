// Tests of the text file: lines read with LF or CR LF, lines written with CR LF, the buffers.
#include "FILtextFile.h"
#include "COLerror.h"
#include "FILfileTestSupport.h"
#include "TestTempDir.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using filtest::contentOf;

namespace {

using Lines = std::vector<std::string>;

/// Every line readLine gives, each checked to come with true, then the false at the end with
/// an empty line.
Lines linesOf(const std::string& path, FILbinaryFile::FILtype kind) {
    FILtextFile file(kind);
    file.open(path.c_str(), FILbinaryFile::ReadOnly);
    Lines lines;
    COLstring line("stale");
    while (file.readLine(line)) {
        lines.emplace_back(line.c_str(), line.size());
    }
    EXPECT_EQ(0u, line.size()) << "the line after the end";
    return lines;
}

} // namespace

TEST(FILtextFile, LinesEndWithLineFeedOrCarriageReturnAndLineFeed) {
    const std::string longLine = filtest::patterned(2500); // refills in the middle of the line
    struct Case {
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"abc\r\ndef\nghi", {"abc", "def", "ghi"}},
        {"", {}},
        {"\n", {""}},
        {"\n\r\n", {"", ""}},
        {"a\r\r\n", {"a\r"}}, // only one CR is removed
        {"a\rb\n", {"a\rb"}}, // a CR alone does not end a line
        {"x\r", {"x\r"}},     // the last line keeps its CR without an LF
        {longLine + "\r\n" + longLine, {longLine, longLine}},
        {std::string("nul\0byte\n", 9), {std::string("nul\0byte", 8)}},
    };
    TestTempDir temp;
    for (FILbinaryFile::FILtype kind : {FILbinaryFile::Buffered, FILbinaryFile::Unbuffered}) {
        for (const Case& c : cases) {
            const std::string path = temp.writeFile("lines", c.bytes);
            EXPECT_TRUE(c.lines == linesOf(path, kind)) << c.bytes.substr(0, 20) << " kind " << kind;
        }
    }
}

TEST(FILtextFile, CharactersAndTheLogicalPosition) {
    TestTempDir temp;
    const std::string content = filtest::patterned(3000);
    FILtextFile file;
    file.open(temp.writeFile("chars", content).c_str(), FILbinaryFile::ReadOnly);
    char c = 0;
    ASSERT_TRUE(file.readCharacter(c));
    EXPECT_EQ(content[0], c);
    EXPECT_EQ(1u, file.position());
    EXPECT_EQ(1000u, file.FILbinaryFile::position64()); // read ahead

    file.setPosition(2999);
    EXPECT_EQ(2999u, file.position64());
    ASSERT_TRUE(file.readCharacter(c));
    EXPECT_EQ(content[2999], c);
    c = '?';
    EXPECT_FALSE(file.readCharacter(c));
    EXPECT_EQ('?', c); // untouched at the end
    EXPECT_EQ(3000u, file.position());
}

TEST(FILtextFile, WrittenLinesEndWithCarriageReturnAndLineFeed) {
    TestTempDir temp;
    const std::string path = temp / "out.txt";
    FILtextFile file;
    file.open(path.c_str(), FILbinaryFile::Create);
    file.writeLine("a");
    file.close();
    EXPECT_EQ("a\r\n", contentOf(path));

    // The destructor writes what is pending.
    {
        FILtextFile scoped;
        scoped.open(path.c_str(), FILbinaryFile::Append);
        scoped.writeLine(COLstring());
        scoped.writeCharacter('z');
    }
    EXPECT_EQ("a\r\n\r\nz", contentOf(path));
}

TEST(FILtextFile, TheWriteBufferPassesToTheFileWhenFull) {
    TestTempDir temp;
    FILtextFile file;
    file.open((temp / "full").c_str(), FILbinaryFile::Create);
    for (int i = 0; i < 1000; ++i) {
        file.writeCharacter('x');
    }
    EXPECT_EQ(0u, file.size());
    file.writeCharacter('y'); // the 1,001st passes the first 1,000 on
    EXPECT_EQ(1000u, file.size());
    EXPECT_EQ(1000u, file.position()); // pending characters do not count

    file.flush();
    EXPECT_EQ(1001u, file.size());
    file.writeCharacter('w');
    file.setPosition(0); // flushes too
    EXPECT_EQ(1002u, file.size());
    COLstring line;
    ASSERT_TRUE(file.readLine(line));
    EXPECT_EQ(std::string(1000, 'x') + "yw", line.c_str());
}

TEST(FILtextFile, OpeningAnotherFileWritesThePendingCharactersIntoTheFirst) {
    TestTempDir temp;
    FILtextFile file;
    file.open((temp / "first").c_str(), FILbinaryFile::Create);
    file.writeLine("one");
    file.open(temp.writeFile("second", "two\n").c_str(), FILbinaryFile::ReadOnly);
    EXPECT_EQ("one\r\n", contentOf(temp / "first"));
    COLstring line;
    ASSERT_TRUE(file.readLine(line));
    EXPECT_STREQ("two", line.c_str());

    // And what was read ahead from one file never shows in the next.
    file.open(temp.writeFile("third", "three\n").c_str(), FILbinaryFile::ReadOnly);
    ASSERT_TRUE(file.readLine(line));
    EXPECT_STREQ("three", line.c_str());
}

TEST(FILtextFile, AFailedWriteKeepsThePendingCharacters) {
    TestTempDir temp;
    const std::string path = temp.writeFile("readonly", "");
    FILtextFile file;
    file.open(path.c_str(), FILbinaryFile::ReadOnly);
    file.writeCharacter('q');
    uint32_t code = 0;
    EXPECT_EQ("fwrite failed on '" + path + "': Bad file descriptor", errorOf([&] { file.flush(); }, &code));
    EXPECT_EQ(static_cast<uint32_t>(EBADF), code);
    EXPECT_THROW(file.close(), COLerror); // still pending, still open
    EXPECT_TRUE(file.isOpen());
}
