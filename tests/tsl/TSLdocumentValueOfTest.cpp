// TSLdocumentValueOfTest.cpp - values written with their case changes and HTML escaping, and the
// printIntoHtml() dump.
#include "TSLdocumentValueOf.h"

#include "TSLfunctionPrintIntoHtml.h"
#include "TSLsampleConfiguration.h"

#include <gtest/gtest.h>

namespace {

// Renders value-of elements on a configuration whose first client has a description made of
// characters that HTML escapes. Tests that need a file write page.tsl and render it through the
// fixture's template cache; two others read a template from text and render it on an instance
// directly. The expected strings fix the order of the work, case change before escaping, and show
// that the dump of printIntoHtml() is not escaped a second time.
class TSLdocumentValueOfTest : public TSLsampleConfiguration {
protected:
    TSLdocumentValueOfTest() { addClient("name", 2100, "<b>&'"); }

    /// Renders one value-of with those attributes on the configuration.
    std::string valueOf(const std::string& attributes) {
        // The attributes are pasted in as they stand, so the caller supplies the quotes and any
        // escaping that XML needs.
        write("page.tsl", "<template><value-of " + attributes + "/></template>");
        return render("page.tsl");
    }
};

TEST_F(TSLdocumentValueOfTest, CaseChanges) {
    struct {
        const char* value;
        const char* attributes;
        const char* expected;
    } cases[] = {
        {"name", "", "name"},
        {"name", "toUpper=\"true\"", "NAME"},
        {"Name", "firstCharacterToLower=\"true\"", "name"},
        {"name", "toUpper=\"true\" firstCharacterToLower=\"true\"", "nAME"},
        {"", "firstCharacterToLower=\"true\"", ""},
        {"A", "firstCharacterToLower=\"true\"", "a"},
        // Letters only: a leading digit stays, the rest is untouched.
        {"1Ab", "firstCharacterToLower=\"true\"", "1Ab"},
    };
    // The constructor's client is Client[1], so this one is Client[2]. The loop reuses it and
    // overwrites its Name for each case.
    TREinstanceComplex& client = addClient("", 1);
    for (const auto& c : cases) {
        setValue(client, "Name", TREvariant(c.value));
        EXPECT_EQ(c.expected, valueOf(std::string("select=\"ClientList/Client[2]/Name\" ") + c.attributes))
            << c.value << " " << c.attributes;
    }
}

TEST_F(TSLdocumentValueOfTest, EscapesUnlessToldNotTo) {
    struct {
        const char* attributes;
        const char* expected;
    } cases[] = {
        {"", "&lt;b&gt;&amp;&apos;"},
        {"disableOutputEscaping=\"false\"", "&lt;b&gt;&amp;&apos;"},
        {"disableOutputEscaping=\"true\"", "<b>&'"},
        // The case changes come first, the escaping after them.
        {"toUpper=\"true\"", "&lt;B&gt;&amp;&apos;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected,
                  valueOf(std::string("select=\"ClientList/Client[1]/Description\" ") + c.attributes))
            << c.attributes;
    }
    // A number takes the same path as text and comes out as plain digits.
    EXPECT_EQ("2100", valueOf("select=\"ClientList/Client[1]/HostPort\""));
}

TEST_F(TSLdocumentValueOfTest, NeverSetValueWritesNothing) {
    auto root = readTemplate("<template>[<value-of/>]</template>");
    // Without select, value-of takes the instance being rendered, here one that was never given a
    // value. The brackets show that rendering went on past it.
    TREinstanceSimple never;
    EXPECT_EQ("[]", renderTemplate(*root, never));
}

TEST_F(TSLdocumentValueOfTest, RecordFailsAndItsDumpIsWrittenOnceEscapedOnce) {
    write("page.tsl", "<template>[<value-of select=\"ClientList/Client[1]\"/>]</template>");
    const COLerror error = renderError("page.tsl");
    EXPECT_STREQ("cannot get the value of a non simple instance ClientList/Client[1]", error.Description());
    EXPECT_EQ(TSL_ERROR_RENDER, error.Code());

    const std::string html = valueOf("select=\"ClientList/Client[1]/printIntoHtml()\"");
    const std::string begin = "<p align=\"left\"><pre>";
    const std::string end = "</pre></p>";
    // The substr calls below subtract these lengths. On a shorter text the unsigned subtraction
    // would wrap round, so the test has to stop here.
    ASSERT_GT(html.size(), begin.size() + end.size());
    EXPECT_EQ(begin, html.substr(0, begin.size()));
    EXPECT_EQ(end, html.substr(html.size() - end.size()));
    const std::string dump = html.substr(begin.size(), html.size() - begin.size() - end.size());
    // The dump's markup and the value in it are escaped once: no raw markup, no double escape.
    EXPECT_EQ(std::string::npos, dump.find_first_of("<>'\"\n"));
    EXPECT_NE(std::string::npos, dump.find("&lt;Client"));
    EXPECT_NE(std::string::npos, dump.find("&lt;b&gt;&amp;&apos;"));
    // This sequence would appear if the ampersand of an already escaped bracket were escaped
    // again.
    EXPECT_EQ(std::string::npos, dump.find("&amp;lt;"));
    EXPECT_NE(std::string::npos, dump.find("&#x0A;"));
    // The same again: the step keeps no text of an earlier binding.
    EXPECT_EQ(html, valueOf("select=\"ClientList/Client[1]/printIntoHtml()\""));
}

TEST_F(TSLdocumentValueOfTest, PrintIntoHtmlIsKnownOnceAValueOfRendered) {
    TSLfunctionPrintIntoHtml step;
    TREinstance* pResult = step.bind(Data.instance());
    ASSERT_NE(nullptr, pResult);
    EXPECT_TRUE(TSLfunctionPrintIntoHtml::isResult(*pResult));
    // The counterpart of the check above: an isResult that accepted every instance would pass that
    // one but fail here.
    EXPECT_FALSE(TSLfunctionPrintIntoHtml::isResult(Data.instance()));
    EXPECT_EQ(eSimple, pResult->classType());
}

TEST_F(TSLdocumentValueOfTest, SelectThatDoesNotParseFailsAtEveryRendering) {
    // The bracket opened after Client is never closed, so the path cannot be parsed.
    write("page.tsl", "<template><value-of select=\"ClientList/Client[1/Name\"/></template>");
    const COLerror first = renderError("page.tsl");
    EXPECT_STRNE("", first.Description());
    // The file is not rewritten between the two renderings, so the error has to come again from an
    // unchanged template, with the same text and code.
    const COLerror again = renderError("page.tsl");
    EXPECT_STREQ(first.Description(), again.Description());
    EXPECT_EQ(first.Code(), again.Code());
}

TEST_F(TSLdocumentValueOfTest, PathIsReadOnceAndBoundAtEveryRendering) {
    auto root = readTemplate("<template><value-of select=\"ClientList/Client[1]/Name\"/></template>");
    for (const char* name : {"first", "second"}) {
        // Index 0 here is Client[1] in a path. The template is read once, before the loop, so a
        // value kept from the first binding would give "first" twice.
        setValue(static_cast<TREinstanceComplex&>(clients()[0]), "Name", TREvariant(name));
        EXPECT_EQ(name, renderTemplate(*root, Data.instance()));
    }
}

} // namespace
