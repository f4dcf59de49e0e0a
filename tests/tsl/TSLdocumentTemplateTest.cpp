// TSLdocumentTemplateTest.cpp - templates defined by name and match, and calls by "ref" and "file",
// rendered from files on a configuration.
#include "TSLdocumentTemplate.h"

#include "FILdirEnumerator.h"
#include "TSLfunctionType.h"
#include "TSLsampleConfiguration.h"

#include <gtest/gtest.h>

namespace {

// The two clients differ in name and port, so an output such as "B:2200" shows which of them a
// select has reached.
class TSLdocumentTemplateTest : public TSLsampleConfiguration {
protected:
    TSLdocumentTemplateTest() {
        addClient("A", 2100);
        addClient("B", 2200);
    }
};

// The empty brackets show that the definition writes nothing in its own place. The two calls after
// it render its body once each.
TEST_F(TSLdocumentTemplateTest, NamedTemplateWritesNothingWhereItStandsAndItsBodyThroughRef) {
    write("page.tsl", "<template>[<template name=\"row\">row</template>]<template ref=\"row\"/>"
                      "<template ref=\"row\"/></template>");
    EXPECT_EQ("[]rowrow", render("page.tsl"));
}

// The two selects work one after the other: the caller goes from the configuration to ClientList,
// and from there the callee goes to Client[2], which is B.
TEST_F(TSLdocumentTemplateTest, SelectOfTheCallerThenOfTheCallee) {
    // The callee's select is bound against the node that the caller's select chose; where the
    // definition stands, its select (which fits no data there) is not bound.
    write("page.tsl", "<template><template name=\"second\" select=\"Client[2]\">"
                      "<value-of select=\"Name\"/>:<value-of select=\"HostPort\"/></template>"
                      "<template select=\"ClientList\" ref=\"second\"/></template>");
    EXPECT_EQ("B:2200", render("page.tsl"));
}

// Both files have a template for Client, so the output tells which document the lookup used. The
// callee also reaches "inner", which the page does not have.
TEST_F(TSLdocumentTemplateTest, OtherFileRendersWithItselfAsDocumentRoot) {
    write("other.tsl", "<template>\n"
                       "<template match=\"Client\">other client</template>\n"
                       "<template name=\"list\">(<apply-templates select=\"ClientList/Client[1]\"/>"
                       "<template ref=\"inner\"/>)</template>\n"
                       "<template name=\"inner\">inner<test-fail message=\"oops\"/></template>\n"
                       "</template>");
    write("page.tsl", "<template>\n<template match=\"Client\">page client</template>\n"
                      "<template ref=\"other.tsl#list\"/>\n<apply-templates select=\"ClientList/Client[2]\"/>"
                      "</template>");
    // Its apply-templates and its ref find that file's templates; back in the page, the page's.
    EXPECT_EQ("(other clientinner)page client", render("page.tsl", true));
    ASSERT_EQ(1u, Reports.size());
    EXPECT_EQ("oops", Reports[0].Description);
    // The report names the file that holds the failing element, not the page that was rendered,
    // and the line is counted in that file.
    EXPECT_EQ(Dir / "other.tsl", Reports[0].File);
    EXPECT_EQ(4u, Reports[0].Line);
}

// The page stays the same between the two renderings and just the callee changes. A page that is
// already in the cache must therefore not hold on to the callee it used before, whether it was
// called by file or by ref.
TEST_F(TSLdocumentTemplateTest, ChangedCalleeFileIsUsedByTheNextRendering) {
    struct {
        const char* call;
        const char* calleeBefore;
        const char* calleeAfter;
    } cases[] = {
        {"file=\"callee.tsl\"", "<template>one</template>", "<template>two!</template>"},
        {"ref=\"callee.tsl#t\"", "<template><template name=\"t\">one</template></template>",
         "<template><template name=\"t\">two!</template></template>"},
    };
    for (const auto& c : cases) {
        write("page.tsl", std::string("<template><template ") + c.call + "/></template>");
        write("callee.tsl", c.calleeBefore);
        EXPECT_EQ("one", render("page.tsl")) << c.call;
        write("callee.tsl", c.calleeAfter);
        EXPECT_EQ("two!", render("page.tsl")) << c.call;
    }
}

// With both attributes given, the named template and the element's own children are left aside.
TEST_F(TSLdocumentTemplateTest, FileWinsOverRef) {
    write("callee.tsl", "<template>file</template>");
    write("page.tsl", "<template><template name=\"t\">ref</template>"
                      "<template file=\"callee.tsl\" ref=\"t\">children</template></template>");
    EXPECT_EQ("file", render("page.tsl"));
}

// Runs twice to show that a failed lookup leaves nothing behind that would change the second
// result.
TEST_F(TSLdocumentTemplateTest, MissingTemplateFailsAndIsLookedUpAgain) {
    write("page.tsl", "<template><template ref=\"nowhere\"/></template>");
    for (int rendering = 0; rendering < 2; ++rendering) {
        const COLerror error = renderError("page.tsl");
        EXPECT_STREQ("template not found nowhere", error.Description());
        EXPECT_EQ(TSL_ERROR_PLACEMENT, error.Code());
    }
}

// A ref within the same document keeps the template it found. The first rendering fails as there
// is no "x" yet, the second finds "x" as template a, and the third still writes "A" although "x"
// now means b. Code that changes the table after a successful rendering cannot count on existing
// calls to follow.
TEST_F(TSLdocumentTemplateTest, SameFileTargetIsRememberedAfterItsFirstSuccess) {
    auto root = readTemplate("<template><template name=\"a\">A</template><template name=\"b\">B</template>"
                             "<template ref=\"x\"/></template>");
    EXPECT_THROW(renderTemplate(*root), COLerror);
    // Nothing was remembered: the next rendering looks again.
    root->addTemplateByName("x", root->templateByName("a"));
    EXPECT_EQ("A", renderTemplate(*root));
    root->addTemplateByName("x", root->templateByName("b"));
    EXPECT_EQ("A", renderTemplate(*root));
}

// The step goes from a record to the record that describes its type, so type()/Name gives
// "Client", the name of the type, and not "A", the name of the client.
TEST_F(TSLdocumentTemplateTest, TypeStepReachesTheRecordOfTheType) {
    // The index here starts at 0 while the paths start at 1, so this is the same client as
    // Client[1] below.
    TREinstanceComplex& client = static_cast<TREinstanceComplex&>(clients()[0]);
    TSLfunctionType step;
    // Compares addresses: the step must lead to the type's own instance, not to a copy of it.
    EXPECT_EQ(&TSLsampleClient::ClientRecord::type().instance(), step.bind(client));
    // For a plain value the step gives a null pointer, which the page further down turns into the
    // binding error.
    EXPECT_EQ(nullptr, step.bind(client.member("Name")));

    write("page.tsl", "<template><value-of select=\"ClientList/Client[1]/type()/Name\"/></template>");
    EXPECT_EQ("Client", render("page.tsl"));
    // A value has no type record: the path leads nowhere.
    write("page.tsl", "<template><value-of select=\"ClientList/Client[1]/Name/type()\"/></template>");
    EXPECT_STREQ("cannot bind to data with path ClientList/Client[1]/Name/type()",
                 renderError("page.tsl").Description());
}

// The ref names a template that does not exist either. The error is about the path, so the data is
// bound before the template is looked up.
TEST_F(TSLdocumentTemplateTest, PathThatLeadsNowhereFails) {
    write("page.tsl", "<template>before<template select=\"ClientList/Nothing\" ref=\"x\"/></template>");
    const COLerror error = renderError("page.tsl");
    EXPECT_STREQ("cannot bind to data with path ClientList/Nothing", error.Description());
    EXPECT_EQ(TSL_ERROR_RENDER, error.Code());
}

// The bracket in the select is left open. Three renderings must end with the same text and code,
// so the failed parse must not be taken for a finished one later.
TEST_F(TSLdocumentTemplateTest, SelectThatDoesNotParseFailsAtEveryRendering) {
    write("page.tsl", "<template><template select=\"ClientList/Client[1\">x</template>"
                      "<template select=\"ClientList/Client[1\" ref=\"t\"/></template>");
    const COLerror first = renderError("page.tsl");
    EXPECT_STRNE("", first.Description());
    for (int rendering = 0; rendering < 2; ++rendering) {
        const COLerror again = renderError("page.tsl");
        EXPECT_STREQ(first.Description(), again.Description());
        EXPECT_EQ(first.Code(), again.Code());
    }
}

// Both sides of the bound are tried, so a change that shifts it by one in either direction is
// noticed.
TEST_F(TSLdocumentTemplateTest, CallsNestUpToTheBound) {
    // A chain of TSL_MAX_CALL_DEPTH calls renders; one more fails.
    for (uint32_t depth : {TSL_MAX_CALL_DEPTH, TSL_MAX_CALL_DEPTH + 1}) {
        std::string text = "<template><template ref=\"t1\"/>";
        // Builds a chain in which the page calls t1, each template calls the next, and the last
        // one writes "deep". For a depth of 3 the calls go to t1, t2 and t3, so the number of
        // calls equals depth.
        for (uint32_t i = 1; i < depth; ++i) {
            text += "<template name=\"t" + std::to_string(i) + "\"><template ref=\"t" +
                    std::to_string(i + 1) + "\"/></template>";
        }
        text += "<template name=\"t" + std::to_string(depth) + "\">deep</template></template>";
        write("chain.tsl", text);
        if (depth == TSL_MAX_CALL_DEPTH) {
            EXPECT_EQ("deep", render("chain.tsl"));
        } else {
            // The error names the call that went over the bound, which is the last one of the
            // chain.
            EXPECT_STREQ(("template calls nested too deeply: t" + std::to_string(depth)).c_str(),
                         renderError("chain.tsl").Description());
        }
    }
}

// Calls by ref, by file and by match all count towards the same bound, and the error names the
// target the way the call gave it. Each call writes one dot. In file.tsl the page writes a dot of
// its own before its first call, which is why that case expects one more.
TEST_F(TSLdocumentTemplateTest, TemplateThatCallsItselfStopsWithTheDepthError) {
    struct {
        const char* file;
        const char* text;
        const char* description;
    } cases[] = {
        {"ref.tsl",
         "<template><template name=\"loop\">.<template ref=\"loop\"/></template><template ref=\"loop\"/>"
         "</template>",
         "template calls nested too deeply: loop"},
        {"file.tsl", "<template>.<template file=\"file.tsl\"/></template>",
         "template calls nested too deeply: file.tsl"},
        {"match.tsl",
         "<template><template match=\"Client\">.<apply-templates/></template>"
         "<apply-templates select=\"ClientList/Client[1]\"/></template>",
         "template calls nested too deeply: Client"},
    };
    for (const auto& c : cases) {
        write(c.file, c.text);
        // Applies the document directly with a context made here, so that the context can be
        // looked at after the error.
        std::shared_ptr<TSLdocumentRoot> root = TSLtemplateCache::get((Dir / c.file).c_str());
        TSLdocumentRoot outer;
        TSLrenderContext context;
        // Gives the context a document that differs from the one rendered, to show that the
        // pointer is set back.
        context.documentRoot = &outer;
        COLstring out;
        COLostream stream(out);
        try {
            root->apply(Data.instance(), stream, nullptr, &context);
            ADD_FAILURE() << c.file;
        } catch (const COLerror& error) {
            EXPECT_STREQ(c.description, error.Description());
            EXPECT_EQ(TSL_ERROR_RENDER, error.Code());
        }
        // Every call wrote its mark before it called the next; everything is set back.
        EXPECT_EQ(std::string(TSL_MAX_CALL_DEPTH + (c.file[0] == 'f' ? 1 : 0), '.'),
                  std::string(out.c_str()));
        // The counter must be back at 0 after the exception too. If it kept its value, later
        // renderings with this context would reach the bound too early.
        EXPECT_EQ(0u, context.callDepth);
        EXPECT_EQ(&outer, context.documentRoot);
    }
}

// Calling a file for every row must not cost a directory listing for every row. The 48 clients
// added here and the two from the constructor make 50 rows, so 50 times "r".
TEST_F(TSLdocumentTemplateTest, FileCalledPerRowListsNoDirectory) {
    for (int i = 0; i < 48; ++i) {
        addClient("C", 1);
    }
    write("row.tsl", "<template>r</template>");
    write("page.tsl", "<template><for-each select=\"ClientList/Client\"><template file=\"row.tsl\"/>"
                      "</for-each></template>");
    EXPECT_EQ(std::string(50, 'r'), render("page.tsl"));
    // The count is taken after the first rendering, which may still list directories while it
    // finds the files. From then on the number must not move at all, although the page calls
    // row.tsl 50 more times.
    const uint64_t before = FILdirEnumerator::listingsStarted();
    EXPECT_EQ(std::string(50, 'r'), render("page.tsl"));
    EXPECT_EQ(before, FILdirEnumerator::listingsStarted());
}

} // namespace
