// COLerrorParameterTest.cpp - the named parameters of COLerror and how copies keep them.
#include "COLerror.h"
#include "COLostream.h"

#include "COLtestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> parameters(COLerror& error) {
    std::vector<std::string> result;
    for (uint32_t i = 0; i < error.CountOfParameter(); ++i) {
        const COLstring& key = error.key(i);
        result.push_back(std::string(key.c_str()) + "=" + error.parameter(key).c_str());
    }
    return result;
}

} // namespace

TEST(COLerrorParameters, SetReadAndCount) {
    COLerror error("failed", 5);
    EXPECT_EQ(0u, error.CountOfParameter());
    error.setParameter("Host", "example");
    error.setParameter("Port", 2575u);
    error.setParameter("Zero", 0u);
    error.setParameter("Max", 0xFFFFFFFFu);
    error.setParameter("Host", "replaced"); // present: the value changes, the order stays
    EXPECT_EQ((std::vector<std::string>{"Host=replaced", "Port=2575", "Zero=0", "Max=4294967295"}),
              parameters(error));

    // Reading a key the error lacks adds it with an empty value.
    EXPECT_TRUE(error.parameter("Missing").is_null());
    EXPECT_EQ(5u, error.CountOfParameter());
    EXPECT_STREQ("Missing", error.key(4).c_str());
    error.parameter("Missing") = "now set";
    EXPECT_STREQ("now set", error.parameter("Missing").c_str());

    try {
        error.key(5);
        FAIL() << "no error";
    } catch (const COLerror& failure) {
        EXPECT_STREQ("Failed  precondition:Index < m_Size", failure.Description());
    }
}

TEST(COLerrorParameters, CopiesAndAssignmentsCarryThem) {
    COLerror error("original", 12, "source.cpp", 0x80000100);
    error.setParameter("b", "2");
    error.setParameter("a", "1");

    COLerror copy(error);
    COLerror recoded(error, 7);
    COLerror assigned("other", 1);
    assigned.setParameter("dropped", "x"); // emptied by the assignment
    assigned = error;
    error.setParameter("a", "changed"); // copies are independent

    for (COLerror* other : {&copy, &recoded, &assigned}) {
        EXPECT_EQ((std::vector<std::string>{"b=2", "a=1"}), parameters(*other));
        EXPECT_STREQ("original", other->Description());
        EXPECT_EQ(12u, other->line());
    }
    EXPECT_EQ(7u, recoded.Code());
    EXPECT_EQ(0x80000100u, assigned.Code());

    // Thrown and caught by value, as every error is.
    try {
        throw copy;
    } catch (COLerror& caught) {
        EXPECT_EQ((std::vector<std::string>{"b=2", "a=1"}), parameters(caught));
    }
}

TEST(COLerrorParameters, PrintedAfterTheOtherLinesInTheTablesOrder) {
    // COLhashFunc mod 10: Server 9, Date 2, x 2, Content-Type 1; within a bucket, insertion order.
    COLerror error("refused", 41, "web/server.cpp", 0x80000500);
    error.setParameter("Server", "kova");
    error.setParameter("Date", "today");
    error.setParameter("x", 5u);
    error.setParameter("Content-Type", "text/html");
    const std::string expected = "Error Code: 0x80000500\r\n"
                                 "Description: refused\r\n"
                                 "Line: 41\r\n"
                                 "File: web/server.cpp\r\n"
                                 "Content-Type: text/html\r\n"
                                 "Date: today\r\n"
                                 "x: 5\r\n"
                                 "Server: kova\r\n";
    const COLerror copy(error);
    EXPECT_EQ(expected, printed(error, "\r\n"));
    EXPECT_EQ(expected, printed(copy, "\r\n"));

    // Without a file, the parameters follow the description; an empty value prints as such.
    COLerror bare("d", 1);
    bare.parameter("Empty");
    EXPECT_EQ("Error Code: 0x1\nDescription: d\nEmpty: \n", printed(bare, "\n"));
}
