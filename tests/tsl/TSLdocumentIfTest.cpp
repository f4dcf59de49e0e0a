// TSLdocumentIfTest.cpp - the children of an "if" when its test is true.
#include "TSLdocumentIf.h"

#include "TSLsampleConfiguration.h"

#include <gtest/gtest.h>

namespace {

// One client is enough here. Its name A and port 2100 decide the tests on data below:
// HostPort&gt;2000 is true for it and HostPort&lt;2000 is false.
class TSLdocumentIfTest : public TSLsampleConfiguration {
protected:
    TSLdocumentIfTest() { addClient("A", 2100); }

    /// Renders an "if" with that test on the first client.
    std::string renderIf(const std::string& test) {
        // The "if" stands in a template called with the client selected, so that a test can say
        // Name instead of a whole path. The brackets show that a false test writes nothing at all.
        write("page.tsl",
              "<template><template name=\"t\">[<if test=\"" + test +
                  "\">yes</if>]</template><template select=\"ClientList/Client[1]\" ref=\"t\"/></template>");
        return render("page.tsl");
    }
};

// The comparison signs are written as entities because the test is an XML attribute, where a bare
// "<" is not allowed.
TEST_F(TSLdocumentIfTest, RendersItsChildrenWhenTheTestIsTrue) {
    struct {
        const char* test;
        const char* expected;
    } cases[] = {
        {"true()", "[yes]"},           {"false()", "[]"},          {"Name='A'", "[yes]"}, {"Name='B'", "[]"},
        {"HostPort&gt;2000", "[yes]"}, {"HostPort&lt;2000", "[]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, renderIf(c.test)) << c.test;
    }
}

// A number is not turned into true or false. The message quotes the expression, not its value 2.
TEST_F(TSLdocumentIfTest, TestThatIsNotBooleanFails) {
    write("page.tsl", "<template>[<if test=\"1+1\">yes</if>]</template>");
    const COLerror error = renderError("page.tsl");
    EXPECT_STREQ("test must evaluate to a boolean value 1+1", error.Description());
    EXPECT_EQ(TSL_ERROR_RENDER, error.Code());
}

// The page itself can be read; the bad expression fails when the element is rendered. A second
// rendering must give the same text and code, not pass quietly because the first attempt already
// failed.
TEST_F(TSLdocumentIfTest, TestThatDoesNotParseFailsAtEveryRendering) {
    for (const char* test : {"(true()", "nothing()"}) {
        write("page.tsl", std::string("<template><if test=\"") + test + "\">yes</if></template>");
        const COLerror first = renderError("page.tsl");
        EXPECT_STRNE("", first.Description()) << test;
        const COLerror again = renderError("page.tsl");
        EXPECT_STREQ(first.Description(), again.Description()) << test;
        EXPECT_EQ(first.Code(), again.Code()) << test;
    }
}

// One parsed tree is rendered three times while the name goes from A to B and back. "A,,A," shows
// that the test is evaluated each time and that a false result does not stick either.
TEST_F(TSLdocumentIfTest, SameIfRenderedManyTimes) {
    auto root = readTemplate("<template><if test=\"Name='A'\">A</if></template>");
    TREinstanceComplex& client = addClient("A", 1);
    std::string out;
    for (const char* name : {"A", "B", "A"}) {
        setValue(client, "Name", TREvariant(name));
        out += renderTemplate(*root, client);
        out += ",";
    }
    EXPECT_EQ("A,,A,", out);
}

} // namespace
