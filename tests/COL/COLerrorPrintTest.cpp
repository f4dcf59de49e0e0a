// Tests of the printed form of an error.
#include "COLerror.h"
#include "COLostream.h"

#include "COLtestSupport.h"

#include <gtest/gtest.h>
#include <string>


// Checks the text an error prints, comparing whole strings so that order, spacing and line ends
// all count. Most tests get the text from printed(); one calls printOn directly to see what it
// does to the stream's number base. The line number appears only together with a file, even when
// it is 0.
TEST(COLerrorPrint, Layout) {
    struct Case {
        const char* what;
        COLerror error;
        const char* expected;
    } cases[] = {
        {"no file: two lines only", COLerror("Out of memory", 0x80000500),
         "Error Code: 0x80000500\nDescription: Out of memory\n"},
        {"file with line 0 still prints the line", COLerror("d", 0, "x.cpp", 5),
         "Error Code: 0x5\nDescription: d\nLine: 0\nFile: x.cpp\n"},
        {"hex digits upper case, no leading zeros", COLerror("", 1234, "COL/COLdll.cpp", 10),
         "Error Code: 0xA\nDescription: \nLine: 1234\nFile: COL/COLdll.cpp\n"},
        {"code 0", COLerror("Singleton Accessed after destruction", 0),
         "Error Code: 0x0\nDescription: Singleton Accessed after destruction\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, printed(c.error)) << c.what;
    }
}

TEST(COLerrorPrint, LinesEndWithTheStreamsLineEnd) {
    EXPECT_EQ("Error Code: 0x80000100\r\nDescription: x\r\nLine: 7\r\nFile: f.cpp\r\n",
              printed(COLerror("x", 7, "f.cpp", 0x80000100), "\r\n"));
}

TEST(COLerrorPrint, LeavesTheStreamInDecimal) {
    COLstring target;
    COLostream stream(target);
    const COLerror error("e", 0x10);
    // With hex set, 255 comes out as FF; after printOn it comes out as 255, so the caller's base
    // is not restored.
    stream << hex << 255 << ' ';
    error.printOn(stream);
    stream << 255;
    EXPECT_STREQ("FF Error Code: 0x10\nDescription: e\n255", target.c_str());
}

TEST(COLerrorPrint, PreconditionNamesItsSourceFile) {
    try {
        COL_PRECONDITION(1 + 1 == 3);
        FAIL();
    } catch (const COLerror& error) {
        const std::string text = printed(error);
        // Position 0 means the text starts with this; it stops before the line number, which moves
        // when code above is edited.
        EXPECT_EQ(0u,
                  text.find("Error Code: 0x80000100\nDescription: Failed  precondition:1 + 1 == 3\nLine: "));
        EXPECT_NE(std::string::npos, text.find("\nFile: tests/COL/COLerrorPrintTest.cpp\n")) << text;
    }
}
