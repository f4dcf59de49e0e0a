// TSLdocumentVariableTest.cpp - variables set by "variable" and read through "$name" for the rest
// of the rendering.
#include "TSLdocumentVariable.h"

#include "TSLsampleConfiguration.h"

#include <gtest/gtest.h>

namespace {

// Renders templates that set a variable in one place and read it in another, on a configuration of
// three clients named a, b and c. The one-letter names make the output a trace of which client a
// variable referred to at each point. Variables are followed out of a loop, across template files,
// through replacement and past a failed select.
class TSLdocumentVariableTest : public TSLsampleConfiguration {
protected:
    TSLdocumentVariableTest() {
        addClient("a", 1);
        addClient("b", 2);
        addClient("c", 3);
    }
};

TEST_F(TSLdocumentVariableTest, SetInALoopPassStaysAfterTheLoop) {
    write("page.tsl",
          "<template><for-each select=\"ClientList/Client\"><variable name=\"v\" select=\"Name\"/>"
          "<value-of select=\"$v\"/></for-each>:<value-of select=\"$v\"/></template>");
    // The passes write a, b and c; after the colon, v still refers to the third client's name.
    EXPECT_EQ("abc:c", render("page.tsl"));
}

TEST_F(TSLdocumentVariableTest, SetInACalledTemplateIsReadInAnotherFile) {
    write("set.tsl", "<template><variable name=\"client\" select=\"ClientList/Client[2]\"/></template>");
    write("read.tsl", "<template><value-of select=\"$client/Name\"/></template>");
    // The page only calls the two templates and never mentions the variable itself.
    write("page.tsl", "<template><template name=\"set\" file=\"set.tsl\"/>"
                      "<template ref=\"set\"/>[<template file=\"read.tsl\"/>]</template>");
    EXPECT_EQ("[b]", render("page.tsl"));
}

TEST_F(TSLdocumentVariableTest, SecondVariableOfTheSameNameReplacesTheFirst) {
    write("page.tsl", "<template><variable name=\"v\" select=\"ClientList/Client[1]\"/>"
                      "<value-of select=\"$v/Name\"/>"
                      "<variable name=\"v\" select=\"ClientList/Client[3]\"/>"
                      "<value-of select=\"$v/Name\"/>"
                      // Without select: the data itself.
                      "<variable name=\"v\"/><value-of select=\"$v/ClientList/Client[2]/Name\"/></template>");
    // v is client 1, then client 3, then the whole configuration, from which the path picks client
    // 2.
    EXPECT_EQ("acb", render("page.tsl"));
}

TEST_F(TSLdocumentVariableTest, UnboundSelectFailsAndLeavesTheVariable) {
    write("page.tsl", "<template><variable name=\"v\" select=\"ClientList/Client[1]\"/>"
                      "<variable name=\"v\" select=\"Missing\"/><value-of select=\"$v/Name\"/></template>");
    // With a handler the failure is reported and rendering continues. The output "a" shows that v
    // still refers to client 1.
    EXPECT_EQ("a", render("page.tsl", true));
    ASSERT_EQ(1u, Reports.size());
    EXPECT_EQ("cannot bind to data with path Missing", Reports[0].Description);
}

} // namespace
