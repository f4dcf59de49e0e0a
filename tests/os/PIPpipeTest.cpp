// Tests of PIPpipe and of the environment block.
#include "PIPpipe.h"
#include "PIPenvironment.h"

#include "COLerror.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(PIPpipe, ClosingAnEndTwiceDoesNothing) {
    PIPpipe pipe;
    ASSERT_NE(pipe.readHandle(), 0u);
    ASSERT_NE(pipe.writeHandle(), 0u);
    EXPECT_NE(pipe.readHandle(), pipe.writeHandle());
    pipe.closeWrite();
    EXPECT_EQ(pipe.writeHandle(), 0u);
    pipe.closeWrite();
    EXPECT_NE(pipe.readHandle(), 0u);
}

TEST(PIPpipe, FirstReadClosesTheWriteEndSoTheEndIsSeen) {
    PIPpipe pipe;
    // Nobody else holds the write end: once the read closes ours, the pipe has ended.
    char buffer[16];
    EXPECT_EQ(pipe.read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(pipe.writeHandle(), 0u);
    EXPECT_EQ(pipe.read(buffer, sizeof buffer), 0u);
}

TEST(PIPpipe, WritingWithNoReaderLeftFails) {
    PIPpipe pipe;
    // The write closes the only read end first, so nothing can ever read the bytes.
    try {
        pipe.write("x", 1);
        FAIL() << "no error";
    } catch (const COLerror& error) {
        EXPECT_EQ(std::string(error.Description()).rfind("Write to Pipe Error", 0), 0u)
            << error.Description();
        EXPECT_EQ(error.Code(), 109u);
    }
    EXPECT_EQ(pipe.readHandle(), 0u);
}

TEST(PIPpipe, DuplicatedEndsReplaceTheOldHandles) {
    PIPpipe pipe;
    const uint32_t oldRead = pipe.readHandle();
    const uint32_t oldWrite = pipe.writeHandle();
    pipe.setReadInheritable(false);
    pipe.setWriteInheritable(false);
    EXPECT_NE(pipe.readHandle(), 0u);
    EXPECT_NE(pipe.readHandle(), oldRead);
    EXPECT_NE(pipe.writeHandle(), oldWrite);
    // Still one pipe: with our write end closed by the read, the end shows.
    char buffer[4];
    EXPECT_EQ(pipe.read(buffer, sizeof buffer), 0u);
}

std::string blockOf(PIPenvironment& environment) {
    return std::string(environment.block(), environment.blockSize());
}

TEST(PIPenvironment, BlockHoldsTheEntriesSortedByName) {
    PIPenvironment environment;
    EXPECT_EQ(blockOf(environment), std::string("\0\0", 2));

    environment.set("B", "2");
    environment.set("A", "1");
    EXPECT_EQ(blockOf(environment), std::string("A=1\0B=2\0\0\0", 10));

    // A changed value and a removed name show in the next block.
    environment.set("B", "two");
    EXPECT_EQ(blockOf(environment), std::string("A=1\0B=two\0\0\0", 12));
    EXPECT_TRUE(environment.remove("A"));
    EXPECT_FALSE(environment.remove("A"));
    EXPECT_EQ(blockOf(environment), std::string("B=two\0\0\0", 8));
    EXPECT_EQ(environment.size(), 1u);

    // Names compare by byte: capitals before small letters.
    environment.set("a", "");
    EXPECT_EQ(blockOf(environment), std::string("B=two\0a=\0\0\0", 11));
}

TEST(PIPenvironment, RefusesNamesThatCannotBeRead) {
    PIPenvironment environment;
    EXPECT_THROW(environment.set("", "x"), COLerror);
    try {
        environment.set("A=B", "x");
        FAIL() << "no error";
    } catch (const COLerror& error) {
        EXPECT_STREQ(error.Description(), "Failed  precondition:Name.find(\"=\", 0) == 0xFFFFFFFF");
    }
    EXPECT_EQ(environment.size(), 0u);
}

} // namespace
