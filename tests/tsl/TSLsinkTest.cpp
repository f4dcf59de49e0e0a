// TSLsinkTest.cpp - the reader: what templates read from text write, and the reader's errors.
#include "TSLsink.h"

#include "TREinstanceComplex.h"
#include "TREinstanceSimple.h"
#include "TREinstanceVector.h"
#include "TREtypeComplex.h"
#include "TSLchildList.h"
#include "TSLdocumentTemplate.h"
#include "TSLtestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds template text to the reader and checks three results: what the template writes when
// rendered, which instances, members and line numbers it produced, and which error a bad template
// raises. Two tables hold most of the cases, and parameterized tests run each row with the input
// whole and cut into small pieces, since the result must not depend on how the bytes arrive.
// Separate tests cover whitespace, cut positions and attributes.
std::string memberText(TREinstanceComplex& record, const char* name) {
    auto& value = static_cast<TREinstanceSimple&>(record.member(COLstring(name)));
    const COLstring text = value.value().toString();
    // The size is passed on so that a zero byte inside the value would not cut the text short.
    return std::string(text.c_str(), text.size());
}

// The name becomes part of the test's name, so it must be unique within the table and consist of
// letters, digits or underscores.
struct TextCase {
    const char* name;
    const char* input;
    const char* output;
};

// Whitespace depends on whether text is open. In LiteralAroundElement the break and blanks after x
// stay, endl adds its own break, the source break after endl is dropped, and the blanks before y
// stay. In WhitespaceBetweenElements no text is open, so only the two breaks from endl remain. An
// empty literal element is written with both a start and an end tag.
const TextCase TextCases[] = {
    // The root element's attributes are not read; its children are the root template's.
    {"TemplateRootWithAttributes", "<template name=\"n\" select=\"a/b\" file=\"f\">Hi</template>", "Hi"},
    {"LiteralRoot", "<html><body class=\"x\">Hi</body></html>", "<html><body class=\"x\">Hi</body></html>"},
    {"LiteralAnchorWithQuoteReference", "<template><a href=\"x&quot;y\">link</a></template>",
     "<a href=\"x\"y\">link</a>"},
    {"EntitiesResolvedNotEscapedAgain", "<template>a &lt;b&gt; &amp; c</template>", "a <b> & c"},
    // The line break after A is kept (A's text is open), the one after endl dropped, the
    // indentation before B kept.
    {"EndlBetweenLines", "<template>A\n<endl/>\n  B</template>", "A\n\n  B"},
    {"NelSwallowsLineBreak", "<template>A<nel/>\nB\n</template>", "AB\n"},
    {"WhitespaceBetweenElements", "<template>\n  <endl/>\n\t<endl/>\n</template>", "\n\n"},
    {"TextHoldsBlanks", "<template><text>  </text></template>", "  "},
    {"TextValueThenContent", "<template><text value=\"a\">b</text></template>", "ab"},
    {"TextKeepsLineBreaks", "<template><text>\n</text><text>\r\n x</text></template>", "\n\n x"},
    {"LiteralAroundElement", "<template><p>x\n  <endl/>\n  y</p></template>", "<p>x\n  \n  y</p>"},
    {"LiteralKeepsWhitespace", "<template><pre>\n  </pre></template>", "<pre>\n  </pre>"},
    {"CommentsAndInstructionsSkipped", "<?xml version=\"1.0\"?><template>a<!-- b -->c<?pi x?>d</template>",
     "acd"},
    {"CdataIsText", "<template><![CDATA[<b>&]]></template>", "<b>&"},
    {"NumericReferences", "<template>&#65;&#x42;</template>", "AB"},
    {"EmptyTemplate", "<template/>", ""},
    {"TimerlessEmptyLiteral", "<template><br/></template>", "<br></br>"},
};

class TSLsinkText : public testing::TestWithParam<TextCase> {};

TEST_P(TSLsinkText, WritesTheSameWholeAndByteByByte) {
    const TextCase& c = GetParam();
    EXPECT_EQ(c.output, renderTemplate(*readTemplate(c.input)));
    // One-byte pieces split every tag, reference and line break; pieces of three cut at other
    // places. The file name varies too and must not affect the output.
    EXPECT_EQ(c.output, renderTemplate(*readTemplate(c.input, "page.tsl", 1)));
    EXPECT_EQ(c.output, renderTemplate(*readTemplate(c.input, "", 3)));
}

// The generated names end in the row's name, as in
// Cases/TSLsinkText.WritesTheSameWholeAndByteByByte/EmptyTemplate.
INSTANTIATE_TEST_SUITE_P(Cases, TSLsinkText, testing::ValuesIn(TextCases),
                         [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST(TSLsink, SplittingTextAtAnyOffsetChangesNothing) {
    // expat would hand "  " and "B" over apart when the bytes are cut between them.
    const std::string text = "<template>A<nel/>\n  B\n<endl/></template>";
    // A piece length of n puts the first cut at offset n, so every offset is tried, and the last
    // length leaves the text whole. In the expected output nel has swallowed the break after A,
    // the break after B is kept because its text is open, and endl adds the second one.
    for (size_t piece = 1; piece <= text.size(); ++piece) {
        EXPECT_EQ("A  B\n\n", renderTemplate(*readTemplate(text, "", piece))) << piece;
    }
}

TEST(TSLsink, WhitespaceAloneInsideValueOfIsAccepted) {
    // Blanks, a line break and a tab are dropped here, whereas real text in the same place is an
    // error, as the error table shows.
    auto root = readTemplate("<template><value-of select=\"a\">  \n\t</value-of></template>");
    TSLchildList children(root->rootTemplate().children());
    ASSERT_EQ(1u, children.size());
    EXPECT_STREQ("value-of", children.child(0).instance().type().name());
}

TEST(TSLsink, ElementsTakeAttributesMembersAndLines) {
    auto root =
        readTemplate("<template>\n<for-each select=\"Items\" bogus=\"1\">\n"
                     "  <sort select=\"Name\" order=\"up\"/>\n</for-each>\n"
                     "<switch select=\"k\"><case value=\"1\">one</case><default>none</default></switch>\n"
                     "<value-of select=\"x\" toUpper=\"true\"/></template>");
    TSLdocumentTemplate& top = root->rootTemplate();
    TSLchildList children(top.children());
    // Only for-each, switch and value-of count; the line breaks between them become no children.
    ASSERT_EQ(3u, children.size());
    TREinstanceComplex& forEach = children.child(0).instance();
    EXPECT_EQ(2u, root->lineOf(forEach));
    EXPECT_EQ("Items", memberText(forEach, "select"));
    // A sort element is stored in the for-each member of that name, not among the children.
    TREinstanceComplex& sort = static_cast<TREinstanceComplex&>(forEach.member(COLstring("sort")));
    EXPECT_EQ("Name", memberText(sort, "select"));
    EXPECT_EQ("up", memberText(sort, "order"));
    TREinstanceComplex& choice = children.child(1).instance();
    EXPECT_EQ(5u, root->lineOf(choice));
    // The default element is not counted among the cases.
    EXPECT_EQ(1u, static_cast<TREinstanceVector&>(choice.member(COLstring("case"))).size());
    EXPECT_EQ("true", memberText(children.child(2).instance(), "toUpper"));
    // Literal text is not recorded.
    EXPECT_EQ(0u, root->lineOf(top.instance()));
}

// The last four fields depend on each other. For an error with a position, a file name gives a
// plain description with line and file set; without one, the position moves into the description,
// the line is 0 and the file is empty. Placement errors carry neither, even when a file name was
// given.
struct ErrorCase {
    const char* name;
    const char* input;
    const char* fileName;
    const char* description;
    uint32_t code;
    uint32_t line;
    const char* file;
};

const ErrorCase ErrorCases[] = {
    {"TextInValueOfWithFile", "<template>\n<value-of>text</value-of></template>", "page.tsl",
     "value-of cannot have a child element", TSL_ERROR_IN_FILE, 2, "page.tsl"},
    {"TextInValueOfNoFile", "<template>\n<value-of>text</value-of></template>", "",
     "xml error on line 2 column 10. value-of cannot have a child element", TSL_ERROR_READ, 0, ""},
    {"ElementInValueOf", "<template><value-of><endl/></value-of></template>", "",
     "xml error on line 1 column 20. value-of cannot have a child element", TSL_ERROR_READ, 0, ""},
    {"SecondLineOfTextInText", "<template><endl>\n\n x</endl></template>", "t.tsl",
     "endl cannot have a child element", TSL_ERROR_IN_FILE, 3, "t.tsl"},
    {"AttributeNamedElement", "<template><if><test/></if></template>", "page.tsl", "test is not a TSL type",
     TSL_ERROR_PLACEMENT, 0, ""},
    {"ChildrenAsAttribute", "<template><if Children=\"x\"/></template>", "page.tsl",
     "Children is not an attribute of if", TSL_ERROR_PLACEMENT, 0, ""},
    {"AbstractType", "<template><TSLdocument/></template>", "", "TSLdocument is not a TSL type",
     TSL_ERROR_PLACEMENT, 0, ""},
    {"ChildrenAsElement", "<template><Children/></template>", "", "Children is not a TSL type",
     TSL_ERROR_PLACEMENT, 0, ""},
    {"TruncatedWithFile", "<template>\n<if test=\"a\">\n", "cut.tsl", "no element found", TSL_ERROR_IN_FILE,
     3, "cut.tsl"},
    {"TruncatedNoFile", "<template>\n<if test=\"a\">\n", "", "xml error on line 3 column 0. no element found",
     TSL_ERROR_READ, 0, ""},
    {"MismatchedTag", "<template>\n</if>", "bad.tsl", "mismatched tag", TSL_ERROR_IN_FILE, 2, "bad.tsl"},
};

class TSLsinkError : public testing::TestWithParam<ErrorCase> {};

TEST_P(TSLsinkError, Fails) {
    const ErrorCase& c = GetParam();
    // 0 passes the input whole and 1 passes it byte by byte; the reported position must be the
    // same for both.
    for (size_t piece : {size_t(0), size_t(1)}) {
        const COLerror error = readError(c.input, c.fileName, piece);
        EXPECT_STREQ(c.description, error.Description()) << piece;
        EXPECT_EQ(c.code, error.Code()) << piece;
        EXPECT_EQ(c.line, error.line()) << piece;
        EXPECT_STREQ(c.file, error.file().c_str()) << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TSLsinkError, testing::ValuesIn(ErrorCases),
                         [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

TEST(TSLsink, UnknownAttributeIgnored) {
    // The unknown attribute comes first, so the reader has to skip it and still take the value
    // after it. A name like Children is refused instead, as the error table shows.
    auto root = readTemplate("<template><text bogus=\"1\" value=\"v\"/></template>");
    EXPECT_EQ("v", renderTemplate(*root));
}

} // namespace
