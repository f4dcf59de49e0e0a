// DOMwriteTest.cpp - writing document trees: escaping by node kind, raw comments and CDATA
// sections, and values that XML cannot carry.
#include "DOMcdataSection.h"
#include "DOMcomment.h"
#include "DOMdocument.h"
#include "DOMelement.h"
#include "DOMtestSupport.h"
#include "DOMtext.h"

#include "COLtestSupport.h"
#include "TestWellFormedXml.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

/// A document whose root "r" holds one attribute "a" and one node of the given kind, both with
/// the value.
template <class Node>
std::unique_ptr<DOMdocument> documentWith(const std::string& value) {
    auto document = std::make_unique<DOMdocument>();
    COLstring string;
    string.append(static_cast<uint32_t>(value.size()), value.data());
    auto* root = static_cast<DOMelement*>(
        document->appendChild(std::make_unique<DOMelement>(nullptr, document.get(), "r")));
    root->addAttribute("a", string);
    root->appendChild(std::make_unique<Node>(nullptr, document.get()))->setNodeValue(string);
    return document;
}

TEST(DOMwrite, EscapingByKind) {
    const std::string value = "a&b<c>d\"e'f\tg\nh\ri ]]> \xC3\xA9";
    const struct {
        std::unique_ptr<DOMdocument> Document;
        const char* Expected;
    } cases[] = {
        {documentWith<DOMtext>(value), "<r a=\"a&amp;b&lt;c>d&quot;e'f&#x09;g&#x0A;h&#x0D;i ]]> \xC3\xA9\">"
                                       "a&amp;b&lt;c&gt;d\"e'f\tg\nh\ri ]]&gt; \xC3\xA9</r>\n"},
        {documentWith<DOMcomment>("a&b<c>\"'\t\n"),
         "<r a=\"a&amp;b&lt;c>&quot;'&#x09;&#x0A;\"><!--a&b<c>\"'\t\n--></r>\n"},
        // The section ends after "]]" and a new one carries the ">".
        {documentWith<DOMcdataSection>("a&b<c>]]>d]]>"),
         "<r a=\"a&amp;b&lt;c>]]>d]]>\"><![CDATA[a&b<c>]]]]><![CDATA[>d]]]]><![CDATA[>]]></r>\n"},
        // A byte that is not UTF-8 is written as a reference, in every kind.
        {documentWith<DOMtext>("x\xFFy"), "<r a=\"x&#xFF;y\">x&#xFF;y</r>\n"},
    };
    for (const auto& c : cases) {
        const std::string out = written(*c.Document);
        EXPECT_EQ(c.Expected, out);
        std::string error;
        EXPECT_TRUE(isWellFormedXml(out, &error)) << error << " in " << out;
    }
}

TEST(DOMwrite, ValuesReadBackAsTheyWere) {
    // CR is left out of the text: a parser reads a raw CR in text as LF.
    const std::string values[] = {"a&b<c>d\"e'f\tg\nh ]]> \xE2\x82\xAC", "  two  blanks  ", ""};
    for (const std::string& value : values) {
        auto document = documentWith<DOMtext>(value);
        DOMdocument back;
        parseInto(back, written(*document));
        const auto& root = static_cast<const DOMelement&>(*back.child(0));
        EXPECT_EQ(value, text(root.getAttribute("a")));
        EXPECT_EQ(value, root.hasChildNodes() ? text(root.child(0)->nodeValue()) : "");
    }
    auto cdata = documentWith<DOMcdataSection>("x]]>y");
    DOMdocument back;
    parseInto(back, written(*cdata));
    EXPECT_EQ("3#document{4r[a=x]]>y]{1#cdata-section'x]]',1#cdata-section'>y'}}", describe(back));
}

TEST(DOMwrite, ValuesThatXmlCannotCarryFail) {
    const struct {
        std::unique_ptr<DOMdocument> Document;
        const char* Error;
    } cases[] = {
        {documentWith<DOMtext>(std::string("a\x01", 2)),
         "The value holds the control byte 0x01, which XML cannot carry."},
        {documentWith<DOMtext>(std::string("a\0b", 3)),
         "The value holds the control byte 0x00, which XML cannot carry."},
        {documentWith<DOMcdataSection>("\x1F"),
         "The value holds the control byte 0x1F, which XML cannot carry."},
        {documentWith<DOMcomment>("a--b"),
         "The comment holds \"--\" or ends with \"-\", which XML does not allow."},
        {documentWith<DOMcomment>("a-"),
         "The comment holds \"--\" or ends with \"-\", which XML does not allow."},
    };
    for (const auto& c : cases) {
        uint32_t code = 0;
        EXPECT_EQ(c.Error, errorOf([&] { written(*c.Document); }, &code));
        EXPECT_EQ(0x80000100u, code);
    }
    const std::string dashes = written(*documentWith<DOMcomment>("-a-b"));
    EXPECT_EQ("<r a=\"-a-b\"><!---a-b--></r>\n", dashes) << "single dashes are fine";
    EXPECT_TRUE(isWellFormedXml(dashes));
}

} // namespace
