// TSLdocumentSwitchTest.cpp - the branch a switch chooses by the text of the selected value.
#include "TSLdocumentSwitch.h"

#include "TSLsampleConfiguration.h"

#include <gtest/gtest.h>

namespace {

// The one client is added in the constructor and kept by reference, so each test can change the
// switched value in place.
class TSLdocumentSwitchTest : public TSLsampleConfiguration {
protected:
    TSLdocumentSwitchTest() : Client(addClient("", 5)) {}

    /// Renders a switch on the client's Description, set to value, with those branches.
    std::string renderSwitch(const TREvariant& value, const std::string& branches, bool withHandler = false) {
        // The value goes into the data, not into the page, so the switch has to read it through
        // its select at every rendering.
        setValue(Client, "Description", value);
        // The line breaks and spaces around the branches are there on purpose: the expected texts
        // have none of them, so the switch writes nothing but the chosen branch.
        write("page.tsl", "<template>[<switch select=\"ClientList/Client[1]/Description\">\n  " + branches +
                              "\n</switch>]</template>");
        return render("page.tsl", withHandler);
    }

    TREinstanceComplex& Client;
};

// The match is on the exact text, so case and surrounding spaces count: " a" and "a " both fall to
// the default. Without a default an unmatched value writes nothing and is no error. The number 5
// becomes the text "5" and so does not meet the case "05".
TEST_F(TSLdocumentSwitchTest, ChoosesTheCaseWhoseValueIsTheText) {
    const std::string letters = "<case value=\"a\">lower</case> <case value=\"A\">upper</case>";
    const std::string withDefault = letters + "<default>other</default>";
    struct {
        TREvariant value;
        std::string branches;
        const char* expected;
    } cases[] = {
        {"a", letters, "[lower]"},
        {"A", letters, "[upper]"},
        {"b", letters, "[]"},
        {"b", withDefault, "[other]"},
        {" a", withDefault, "[other]"},
        {"a ", withDefault, "[other]"},
        // Of two cases with one value the later one renders.
        {"x", "<case value=\"x\">first</case><case value=\"x\">second</case>", "[second]"},
        // A case without value is the empty text, which a never-set value gives.
        {TREvariant(), "<case value=\"x\">x</case><case>empty</case><default>d</default>", "[empty]"},
        {"", "<case>empty</case>", "[empty]"},
        // Numbers are matched by their text only.
        {5, "<case value=\"05\">zero five</case><case value=\"5\">five</case>", "[five]"},
        {5, "<case value=\"05\">zero five</case><default>d</default>", "[d]"},
        {true, "<case value=\"true\">yes</case>", "[yes]"},
        // The branch's data is the switched value itself.
        {"v<", "<case value=\"v&lt;\">(<value-of/>)</case>", "[(v&lt;)]"},
        {"w", "<default>(<value-of select=\"\"/>)</default>", "[(w)]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, renderSwitch(c.value, c.branches))
            << c.value.toString().c_str() << " " << c.branches;
    }
}

// One parsed tree is used for four clients named b, a, c and b, which gives "B2", "A", "-" and
// "B2". The second round must give the same, so a choice made for one item must not stay for the
// next.
TEST_F(TSLdocumentSwitchTest, SameSwitchRenderedAgainChoosesAfresh) {
    auto root =
        readTemplate("<template><for-each select=\"ClientList/Client\"><switch select=\"Name\">"
                     "<case value=\"a\">A</case><case value=\"b\">B1</case><case value=\"b\">B2</case>"
                     "<default>-</default></switch></for-each></template>");
    setValue(Client, "Name", TREvariant("b"));
    addClient("a", 1);
    addClient("c", 1);
    addClient("b", 1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ("B2A-B2", renderTemplate(*root, Data.instance()));
    }
}

// A record or a list has no text to match. The default does not step in for it: the error is
// raised before a branch is chosen.
TEST_F(TSLdocumentSwitchTest, RecordOrListFailsAndWritesNothing) {
    for (const char* select : {"ClientList", "ClientList/Client"}) {
        write("page.tsl", std::string("<template>[<switch select=\"") + select +
                              "\"><default>d</default></switch>]</template>");
        const COLerror error = renderError("page.tsl");
        EXPECT_EQ(std::string("cannot get the value of a non simple instance ") + select,
                  error.Description());
        EXPECT_EQ(TSL_ERROR_RENDER, error.Code());
        EXPECT_EQ("[]", render("page.tsl", true));
    }
    // One report for each of the two selects, from the renderings with a handler.
    EXPECT_EQ(2u, Reports.size());
}

// The branch goes on after its failing child: "a", then the mark "m" written before the failure,
// then "b". The switch itself does not fail, so there is a single report.
TEST_F(TSLdocumentSwitchTest, FailingBranchChildIsReportedInsideTheBranch) {
    EXPECT_EQ("[amb]",
              renderSwitch("x", "<case value=\"x\">a<test-fail message=\"bad\" mark=\"m\"/>b</case>", true));
    ASSERT_EQ(1u, Reports.size());
    EXPECT_EQ("bad", Reports[0].Description);
}

} // namespace
