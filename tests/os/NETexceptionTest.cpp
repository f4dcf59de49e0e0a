// Tests of NETexception: its descriptions, its printed form and its copies.
#include "NETexception.h"

#include "COLostream.h"
#include "COLstring.h"
#include "NETtestSocket.h"

#include "PLTerror.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Builds exceptions from an operation number, from a text, by default and by copying, then
// compares the description, code, operation and socket each one reports. The description is put
// together from these parts: an operation's word and the text of its error code, or a given text,
// and then a line naming the socket if there is one. This helper returns what printOn writes, and
// its inner scope ends the stream before the text is read.
std::string printed(const COLerror& error) {
    COLstring text;
    {
        COLostream stream(text);
        error.printOn(stream);
    }
    return text.c_str();
}

// Numbers in the gaps between the known operations, such as 4 and 20, must give "unknown" just as
// 0 and the largest value do.
TEST(NETexception, EachOperationHasItsWord) {
    const struct {
        uint32_t Operation;
        const char* Word;
    } cases[] = {
        {1, "read"},         {2, "write"},     {8, "accept"},  {9, "select"},   {10, "create"},
        {11, "name lookup"}, {12, "shutdown"}, {13, "bind"},   {14, "listen"},  {16, "connect"},
        {32, "close"},       {0, "unknown"},   {4, "unknown"}, {20, "unknown"}, {0xFFFFFFFF, "unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.Word, NETexception::operationWord(c.Operation)) << c.Operation;
    }
}

TEST(NETexception, AnOperationFailureWithoutASocket) {
    // Without a socket the description ends with the error text and its own line end; no "Socket:"
    // line follows.
    const NETexception error(nullptr, NETexception::Listen, 10048);
    EXPECT_STREQ("Failed listen operation. Only one usage of each socket address is normally permitted.\r\n",
                 error.Description());
    EXPECT_EQ(10048u, error.Code());
    EXPECT_EQ(14u, error.operation());
    EXPECT_EQ(nullptr, error.socket());
}

TEST(NETexception, AnOperationFailureWithASocketReadsTheLastErrorForMinusOne) {
    NETtestSocket socket;
    // Must come right before the constructor: a code of 0xFFFFFFFF makes it take the last error
    // instead, so Code() gives 10054.
    PLTsetLastError(10054);
    const NETexception error(&socket, 20, 0xFFFFFFFF);
    EXPECT_EQ(10054u, error.Code());
    EXPECT_STREQ(
        "Failed unknown operation. An existing connection was forcibly closed by the remote host.\r\n"
        "Socket: Test socket\n",
        error.Description());
    EXPECT_EQ(&socket, error.socket());
}

TEST(NETexception, AFailureOfTheSystemCarriesItsOwnText) {
    // The base marks the number as an errno value, and the description then uses the system's
    // wording, here for EPIPE.
    const NETexception error(nullptr, NETexception::Write, PLT_ERRNO_BASE | EPIPE);
    EXPECT_STREQ("Failed write operation. Broken pipe\r\n", error.Description());
}

TEST(NETexception, AFailureFromAText) {
    NETtestSocket socket;
    // A given text replaces the "Failed ... operation." sentence, so the operation stays 0. The
    // line break after the text comes only with a socket, as the case without one shows.
    const NETexception withSocket(&socket, COLstring("Precondition"), 0x80000100);
    EXPECT_STREQ("Precondition\nSocket: Test socket\n", withSocket.Description());
    EXPECT_EQ(0u, withSocket.operation());
    EXPECT_EQ(0x80000100u, withSocket.Code());
    const NETexception alone(nullptr, COLstring("Precondition"), 5);
    EXPECT_STREQ("Precondition", alone.Description());
}

TEST(NETexception, AnEmptyOne) {
    const NETexception error;
    EXPECT_STREQ("", error.Description());
    EXPECT_EQ(0u, error.Code());
    EXPECT_EQ(0u, error.operation());
    EXPECT_EQ(nullptr, error.socket());
}

TEST(NETexception, PrintsTheCodeInDecimalAndTheDescription) {
    const NETexception error(nullptr, NETexception::Read, 10054);
    // The description brings its own "\r\n" and printing adds one more "\n", hence the three
    // characters at the end.
    EXPECT_EQ("Socket error: 10054\nDescription: Failed read operation. An existing connection was forcibly "
              "closed by the remote host.\r\n\n",
              printed(error));
}

TEST(NETexception, CopiesKeepTheOperationAndTheSocket) {
    NETtestSocket socket;
    const NETexception original(&socket, NETexception::Connect, 10061);
    const NETexception copy(original);
    std::unique_ptr<COLerror> cloned(original.clone());
    NETexception assigned;
    assigned = original;
    NETexception throughBase;
    // Assigned through the base type: the operation and the socket arrive only if the assignment
    // acts on the real type of its target.
    static_cast<COLerror&>(throughBase) = original;
    const NETexception* copies[] = {&copy, &assigned, &throughBase,
                                    dynamic_cast<const NETexception*>(cloned.get())};
    for (const NETexception* error : copies) {
        ASSERT_NE(nullptr, error);
        EXPECT_STREQ(original.Description(), error->Description());
        EXPECT_EQ(10061u, error->Code());
        EXPECT_EQ(16u, error->operation());
        EXPECT_EQ(&socket, error->socket());
    }
    // From a plain error: its fields, and neither operation nor socket.
    static_cast<COLerror&>(assigned) = COLerror("plain", 3);
    EXPECT_STREQ("plain", assigned.Description());
    EXPECT_EQ(3u, assigned.Code());
    EXPECT_EQ(0u, assigned.operation());
    EXPECT_EQ(nullptr, assigned.socket());
}

} // namespace
