// TSLdocumentApplyTemplatesTest.cpp - templates chosen by the exact type of the selected node.
#include "TSLdocumentApplyTemplates.h"

#include "TSLsampleConfiguration.h"

#include <gtest/gtest.h>

namespace {

// The order of the calls fixes the paths used below: Client[1] is A, Client[2] is S, which the
// last argument makes a SecureClient, and Server[1] is LAB.
class TSLdocumentApplyTemplatesTest : public TSLsampleConfiguration {
protected:
    TSLdocumentApplyTemplatesTest() {
        addClient("A", 2100);
        addClient("S", 2300, "", true);
        addServer("LAB");
    }
};

// The two definitions write nothing where they stand. The output therefore comes from the two
// apply-templates elements and the ", " between them, in the order of the calls and not of the
// definitions.
TEST_F(TSLdocumentApplyTemplatesTest, ChoosesTheTemplateOfTheNodesType) {
    write("page.tsl", "<template>"
                      "<template match=\"Server\">server <value-of select=\"Name\"/></template>"
                      "<template match=\"Client\">client <value-of select=\"Name\"/></template>"
                      "<apply-templates select=\"ClientList/Client[1]\"/>, "
                      "<apply-templates select=\"ServerList/Server[1]\"/>"
                      "</template>");
    EXPECT_EQ("client A, server LAB", render("page.tsl"));
}

// Without a select the node stays the one being rendered. At the top of a page that is the whole
// configuration, whose type name is "Configuration".
TEST_F(TSLdocumentApplyTemplatesTest, EmptySelectWorksOnTheCurrentNode) {
    write("page.tsl",
          "<template><template match=\"Configuration\">whole</template><apply-templates/></template>");
    EXPECT_EQ("whole", render("page.tsl"));
}

// There is no fallback to a base type or to the element's own content: a missing template is an
// error that names the type of the node.
TEST_F(TSLdocumentApplyTemplatesTest, NoTemplateOfTheExactTypeFails) {
    struct {
        const char* select;
        const char* description;
    } cases[] = {
        // Only the Server template is in the file.
        {"ClientList/Client[1]", "template match not found Client"},
        // A SecureClient is a Client, but matches only by its own type name.
        {"ClientList/Client[2]", "template match not found SecureClient"},
    };
    // Each pass writes page.tsl anew, so the rendering has to pick up the new text of a file it
    // has already read.
    for (const auto& c : cases) {
        write("page.tsl",
              std::string("<template><template match=\"Server\">server</template>[<apply-templates "
                          "select=\"") +
                  c.select + "\"/>]</template>");
        const COLerror error = renderError("page.tsl");
        EXPECT_STREQ(c.description, error.Description());
        // The failed lookup has the placement code, not the render code that a wrong select value
        // gives.
        EXPECT_EQ(TSL_ERROR_PLACEMENT, error.Code());
    }
    // The Client template does not serve the derived type either.
    write("page.tsl", "<template><template match=\"Client\">client</template>"
                      "<apply-templates select=\"ClientList/Client[2]\"/></template>");
    EXPECT_STREQ("template match not found SecureClient", renderError("page.tsl").Description());
}

} // namespace
