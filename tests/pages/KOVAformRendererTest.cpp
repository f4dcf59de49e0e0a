// KOVAformRendererTest.cpp - the dispatch of the configuration forms over a fake form, through the
// page handler: every step with and without "Submit", the form token, the messages.
#include "KOVAformTestSupport.h"

KOVAtestFormScript KOVAtestForm;

namespace {

const std::string Expired = KOVAformRenderer::ExpiredText;
const std::string NotSaved = KOVAformRenderer::NotSavedText;
const std::string NotDeleted = KOVAformRenderer::NotDeletedText;

// How a request carries the token.
enum class Token { Posted, Missing, Wrong, InQueryOnly };

struct DispatchCase {
    const char* name;
    KOVAvalues query;
    bool submitted;
    Token token;
    std::string calls;
    bool redirects;
    /// The message in the session after a redirect, or posted with the form drawn.
    std::string message;
};

class KOVAformDispatchTest : public KOVAformFixture {
protected:
    using Fixture = KOVAformFixture;
    void run(const DispatchCase& c) {
        KOVAvalues query = c.query;
        KOVAvalues post;
        if (c.submitted) {
            post["Submit"] = "Save";
        }
        if (c.token == Token::Posted) {
            post["FormToken"] = Fixture::Token;
        } else if (c.token == Token::Wrong) {
            post["FormToken"] = "0123456789abcdef0123456789abcdee";
        } else if (c.token == Token::InQueryOnly) {
            query["FormToken"] = Fixture::Token;
        }
        request(query, post, sessionWithToken());
    }
    /// Runs the case and checks the operations called, where it ended and its message.
    void expectDispatched(const DispatchCase& c) {
        SCOPED_TRACE(c.name);
        run(c);
        EXPECT_EQ(KOVAtestForm.calls(), c.calls);
        if (c.redirects) {
            EXPECT_TRUE(redirected()) << Response->status() << " " << body();
        } else {
            EXPECT_TRUE(formShown()) << Response->status() << " " << body();
        }
        EXPECT_EQ(c.redirects ? sessionError() : postedError(), c.message);
    }
};

TEST_F(KOVAformDispatchTest, EachStepRunsItsOperationsAndEndsInTheFormOrTheRedirect) {
    const KOVAvalues modify2 = {{"Action", "Modify"}, {"Index", "2"}};
    const DispatchCase cases[] = {
        {"plain request", {}, false, Token::Missing, "", false, ""},
        {"add form shown", {{"Action", "Add"}}, false, Token::Missing, "prepareAdd", false, ""},
        {"add submitted", {{"Action", "Add"}}, true, Token::Posted, "readAndCheckAdd addEntry", true, ""},
        {"modify form shown", modify2, false, Token::Missing, "", false, ""},
        {"modify submitted", modify2, true, Token::Posted, "readAndCheckModify(1) modifyEntry(1)", true, ""},
        // A save that names no entry is refused in words, never drawn again as if saved.
        {"Index absent", {{"Action", "Modify"}}, true, Token::Posted, "", false, NotSaved},
        {"Index 0", {{"Action", "Modify"}, {"Index", "0"}}, true, Token::Posted, "", false, NotSaved},
        {"Index empty", {{"Action", "Modify"}, {"Index", ""}}, true, Token::Posted, "", false, NotSaved},
        {"Index abc", {{"Action", "Modify"}, {"Index", "abc"}}, true, Token::Posted, "", false, NotSaved},
        {"Action absent", {}, true, Token::Posted, "", false, NotSaved},
        {"Action absent, Index set", {{"Index", "2"}}, true, Token::Posted, "", false, NotSaved},
        // Past the entries: the form's lists refuse such an index.
        {"Index -1",
         {{"Action", "Modify"}, {"Index", "-1"}},
         true,
         Token::Posted,
         "readAndCheckModify(4294967294) modifyEntry(4294967294)",
         true,
         ""},
        {"Index beyond int",
         {{"Action", "Modify"}, {"Index", "99999999999999999999"}},
         true,
         Token::Posted,
         "readAndCheckModify(2147483646) modifyEntry(2147483646)",
         true,
         ""},
        {"delete posted without Submit",
         {{"Action", "Delete"}, {"Index", "2"}},
         false,
         Token::Posted,
         "checkDelete(1) deleteEntry(1)",
         true,
         ""},
        {"delete submitted",
         {{"Action", "Delete"}, {"Index", "2"}},
         true,
         Token::Posted,
         "checkDelete(1) deleteEntry(1)",
         true,
         ""},
        {"delete Index 0",
         {{"Action", "Delete"}, {"Index", "0"}},
         false,
         Token::Posted,
         "",
         true,
         NotDeleted},
        {"delete Index absent", {{"Action", "Delete"}}, true, Token::Posted, "", true, NotDeleted},
        {"test posted without Submit", {{"Action", "Test"}}, false, Token::Posted, "test", true, ""},
        {"test submitted", {{"Action", "Test"}}, true, Token::Posted, "", false, NotSaved},
        {"other action submitted",
         {{"Action", "Rename"}, {"Index", "1"}},
         true,
         Token::Posted,
         "",
         false,
         NotSaved},
        {"other action plain", {{"Action", "Rename"}}, false, Token::Missing, "", false, ""},
        // Without the session's token no change runs.
        {"add without token", {{"Action", "Add"}}, true, Token::Missing, "", false, Expired},
        {"add with a wrong token", {{"Action", "Add"}}, true, Token::Wrong, "", false, Expired},
        {"add with the token in the query",
         {{"Action", "Add"}},
         true,
         Token::InQueryOnly,
         "",
         false,
         Expired},
        {"modify without token", modify2, true, Token::Missing, "", false, Expired},
        {"modify with a wrong token", modify2, true, Token::Wrong, "", false, Expired},
        {"modify with the token in the query", modify2, true, Token::InQueryOnly, "", false, Expired},
        {"delete link", {{"Action", "Delete"}, {"Index", "2"}}, false, Token::Missing, "", true, Expired},
        {"delete with a wrong token",
         {{"Action", "Delete"}, {"Index", "2"}},
         false,
         Token::Wrong,
         "",
         true,
         Expired},
        {"delete with the token in the query",
         {{"Action", "Delete"}, {"Index", "2"}},
         false,
         Token::InQueryOnly,
         "",
         true,
         Expired},
        {"test link", {{"Action", "Test"}}, false, Token::Missing, "", true, Expired},
        {"test with a wrong token", {{"Action", "Test"}}, false, Token::Wrong, "", true, Expired},
    };
    for (const DispatchCase& c : cases) {
        expectDispatched(c);
    }
}

TEST_F(KOVAformDispatchTest, AFormOfOneEntryChangesItWhenNoneIsNamedAndRefusesWhatItCannotDo) {
    KOVAtestForm.OneEntry = true;
    const DispatchCase cases[] = {
        {"Action absent", {}, true, Token::Posted, "readAndCheckModify(0) modifyEntry(0)", true, ""},
        {"Index absent",
         {{"Action", "Modify"}},
         true,
         Token::Posted,
         "readAndCheckModify(0) modifyEntry(0)",
         true,
         ""},
        {"Index 0",
         {{"Action", "Modify"}, {"Index", "0"}},
         true,
         Token::Posted,
         "readAndCheckModify(0) modifyEntry(0)",
         true,
         ""},
        {"Index abc",
         {{"Action", "Modify"}, {"Index", "abc"}},
         true,
         Token::Posted,
         "readAndCheckModify(0) modifyEntry(0)",
         true,
         ""},
        {"the dashboard's link",
         {{"Action", "Modify"}, {"Index", "1"}},
         true,
         Token::Posted,
         "readAndCheckModify(0) modifyEntry(0)",
         true,
         ""},
        {"Action absent without token", {}, true, Token::Missing, "", false, Expired},
        // Adding or deleting the one entry would do nothing: said so.
        {"add submitted", {{"Action", "Add"}}, true, Token::Posted, "", false, NotSaved},
        {"delete", {{"Action", "Delete"}, {"Index", "1"}}, false, Token::Posted, "", true, NotDeleted},
        {"test submitted", {{"Action", "Test"}}, true, Token::Posted, "", false, NotSaved},
        {"other action submitted", {{"Action", "Rename"}}, true, Token::Posted, "", false, NotSaved},
        {"form shown", {}, false, Token::Missing, "", false, ""},
        {"test posted without Submit", {{"Action", "Test"}}, false, Token::Posted, "test", true, ""},
    };
    for (const DispatchCase& c : cases) {
        expectDispatched(c);
    }
}

TEST_F(KOVAformDispatchTest, AChangeWithoutTheTokenIsShownAgainWithTheExpiredText) {
    for (const KOVAvalues& query :
         {KOVAvalues{{"Action", "Add"}}, KOVAvalues{{"Action", "Modify"}, {"Index", "1"}}}) {
        request(query, {{"Submit", "Save"}, {"Name", "a"}}, sessionWithToken());
        EXPECT_TRUE(formShown());
        EXPECT_EQ(postedError(), Expired);
        EXPECT_EQ(KOVAtestForm.calls(), "");
    }
}

TEST_F(KOVAformDispatchTest, FailedChecksShowTheFormWithTheMessagesOrGoToTheSession) {
    KOVAtestForm.CheckError = "<b>Name</b>: bad";
    run({"", {{"Action", "Add"}}, true, Token::Posted, "", false, ""});
    EXPECT_EQ(KOVAtestForm.calls(), "readAndCheckAdd");
    EXPECT_TRUE(formShown());
    EXPECT_EQ(postedError(), "<b>Name</b>: bad");

    run({"", {{"Action", "Modify"}, {"Index", "1"}}, true, Token::Posted, "", false, ""});
    EXPECT_EQ(KOVAtestForm.calls(), "readAndCheckModify(0)");
    EXPECT_TRUE(formShown());
    EXPECT_EQ(postedError(), "<b>Name</b>: bad");

    KOVAtestForm.PrepareAddError = "<b>Name</b>: the list is full";
    run({"", {{"Action", "Add"}}, false, Token::Missing, "", false, ""});
    EXPECT_TRUE(redirected());
    EXPECT_EQ(sessionError(), "<b>Name</b>: the list is full");

    KOVAtestForm.DeleteRefusal = "<b>Name</b>: in use";
    run({"", {{"Action", "Delete"}, {"Index", "2"}}, false, Token::Posted, "", false, ""});
    EXPECT_EQ(KOVAtestForm.calls(), "checkDelete(1)");
    EXPECT_TRUE(redirected());
    EXPECT_EQ(sessionError(), "<b>Name</b>: in use");
}

TEST_F(KOVAformDispatchTest, TwoMissingFieldsGiveBothMessagesWithOneBreakBetween) {
    KOVAtestForm.CheckFields = true;
    run({"", {{"Action", "Add"}}, true, Token::Posted, "", false, ""});
    EXPECT_EQ(postedError(),
              "<b>Name</b>: Required field has no value.<br><b>Host Port</b>: Required field has no value.");
}

TEST_F(KOVAformDispatchTest, ThePostedErrorMessageIsAlwaysTheFormsOwn) {
    // A POST without "Submit" cannot place markup where the template shows the messages.
    request({}, {{"ErrorMessage", "<b>x"}}, sessionWithToken());
    EXPECT_TRUE(formShown());
    EXPECT_EQ(postedError(), "");
    // A plain request of the add form has no posted "ErrorMessage".
    request({{"Action", "Add"}}, {}, sessionWithToken());
    EXPECT_EQ(postedError(), "");
}

TEST_F(KOVAformDispatchTest, AQuotedNameReachesTheMessageEscaped) {
    KOVAtestForm.NameInUse = true;
    request({{"Action", "Modify"}, {"Index", "1"}},
            {{"Submit", "Save"}, {"Name", "<i>&"}, {"FormToken", Fixture::Token}}, sessionWithToken());
    EXPECT_EQ(postedError(), "<b>Name</b>: The name &quot;&lt;i&gt;&amp;&quot; is already used.");
}

TEST_F(KOVAformDispatchTest, TheFirstRequestMakesTheSessionAndItsTokenWhichThenStays) {
    request({}, {});
    const uint64_t session = Page->sessionId();
    ASSERT_NE(session, 0u);
    const std::string token = str(Page->sessionValue(KOVAformToken::Name));
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;

    request({{"Action", "Add"}}, {{"Submit", "Save"}, {"FormToken", token}}, session);
    EXPECT_EQ(KOVAtestForm.calls(), "readAndCheckAdd addEntry");
    EXPECT_EQ(str(Page->sessionValue(KOVAformToken::Name)), token);

    // Another session gets another token.
    request({}, {});
    EXPECT_NE(str(Page->sessionValue(KOVAformToken::Name)), token);
}

TEST(KOVAformTokenTest, ComparesWholeTextsOfEqualLength) {
    const struct {
        const char* left;
        const char* right;
        bool equal;
    } cases[] = {
        {"abc", "abc", true}, {"abc", "abd", false}, {"abc", "ab", false},
        {"", "", true},       {"xbc", "abc", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KOVAformToken::equalInConstantTime(c.left, c.right), c.equal) << c.left << " " << c.right;
    }
}

} // namespace
