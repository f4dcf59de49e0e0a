// KOVAformRendererTest.cpp - the dispatch of the configuration forms over a fake form, through the
// page handler: every step with and without "Submit", the form token, the messages.
#include "KOVAformTestSupport.h"

// Sends requests through the page handler to a scripted fake form and checks three things: which
// form operations ran, whether the answer was a redirect or a drawn page, and which message it
// carried. Tests set switches on the global object below, send a query, posted values and a
// session, and then read the recorded calls. A message is looked up in the session after a
// redirect and in the posted values when a page is drawn. Each expected call text covers the
// latest request alone, so operations left over from an earlier request would fail the comparison.
// The last test checks the token's text comparison directly, without a page.
KOVAtestFormScript KOVAtestForm;

namespace {

// The expected texts come from the renderer itself, so these tests check which message is chosen
// and do not depend on its wording.
const std::string Expired = KOVAformRenderer::ExpiredText;
const std::string NotSaved = KOVAformRenderer::NotSavedText;
const std::string NotDeleted = KOVAformRenderer::NotDeletedText;
const std::string NotOpened = KOVAformRenderer::NotOpenedText;
const std::string ChangedSave = KOVAformRenderer::ListChangedSaveText;
const std::string ChangedDelete = KOVAformRenderer::ListChangedDeleteText;

// How a request carries the token.
enum class Token { Posted, Missing, Wrong, InQueryOnly };

// One request and its expected outcome. The query leaves the token out because run() places it; an
// empty message with no redirect means the form is drawn without any complaint.
struct DispatchCase {
    const char* name;
    KOVAvalues query;
    bool submitted;
    Token token;
    std::string calls;
    bool redirects;
    /// The message in the session after a redirect, or posted with the form drawn; NotOpened
    /// for a page that shows it alone.
    std::string message;
};

class KOVAformDispatchTest : public KOVAformFixture {
protected:
    using Fixture = KOVAformFixture;
    // Builds the request from the query, the submitted flag and the token alone. The expected
    // calls, redirect and message are not read here, so tests that call it directly may leave them
    // blank and check the outcome themselves.
    void run(const DispatchCase& c) {
        KOVAvalues query = c.query;
        KOVAvalues post;
        if (c.submitted) {
            post["Submit"] = "Save";
        }
        if (c.token == Token::Posted) {
            // Before a scope operator, the name Token finds just the enum, because that lookup
            // ignores data; the qualified form here names the inherited token text.
            post["FormToken"] = Fixture::Token;
        } else if (c.token == Token::Wrong) {
            // This has the shape the session test below expects of a generated token, 32 lowercase
            // hexadecimal digits, so a refusal has to come from comparing the value and not from
            // its form.
            post["FormToken"] = "0123456789abcdef0123456789abcdee";
        } else if (c.token == Token::InQueryOnly) {
            // The posted values stay without a token here, and the cases expect the same answer as
            // for a missing one: a token in the address does not count.
            query["FormToken"] = Fixture::Token;
        }
        request(query, post, sessionWithToken());
    }
    /// Runs the case and checks the operations called, where it ended and its message.
    void expectDispatched(const DispatchCase& c) {
        // All cases share the expectations below, so the trace is what tells which case failed.
        SCOPED_TRACE(c.name);
        run(c);
        // The whole text is compared, so an extra operation, a different order or a wrong index
        // fails as much as a missing call.
        EXPECT_EQ(KOVAtestForm.calls(), c.calls);
        if (c.redirects) {
            EXPECT_TRUE(redirected()) << Response->status() << " " << body();
            EXPECT_EQ(sessionError(), c.message);
        } else if (c.message == NotOpened) {
            // This page shows its message alone, without the form, so it has to be told apart
            // before the branch that expects a drawn form.
            EXPECT_TRUE(notOpenedShown()) << Response->status() << " " << body();
        } else {
            EXPECT_TRUE(formShown()) << Response->status() << " " << body();
            EXPECT_EQ(postedError(), c.message);
        }
    }
};

// A submitted add or change runs its check and then the operation, and ends in a redirect. A
// delete needs just the token, with or without "Submit", while a test runs only without "Submit".
// Refused saves draw the form again; refused deletes and test links redirect, with the message in
// the session.
TEST_F(KOVAformDispatchTest, EachStepRunsItsOperationsAndEndsInTheFormOrTheRedirect) {
    // The query counts entries from 1 and the form's operations from 0, so "2" here appears as
    // index 1 in the expected calls.
    const KOVAvalues modify2 = {{"Action", "Modify"}, {"Index", "2"}};
    // The request's index is reduced by one as a 32-bit unsigned number. "0", an empty text and
    // "abc" name no entry and call nothing. "-1" becomes 4294967294, and the number too large for
    // an int is held at 2147483647 and becomes 2147483646. Both still reach the form's operations,
    // so those must do their own range check.
    const DispatchCase cases[] = {
        // A list's page opened without "Add" or "Modify" names no entry: it says so at once.
        {"plain request", {}, false, Token::Missing, "", false, NotOpened},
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
        {"other action plain", {{"Action", "Rename"}}, false, Token::Missing, "", false, NotOpened},
        {"other action posted without Submit",
         {{"Action", "Rename"}, {"Index", "1"}},
         false,
         Token::Posted,
         "",
         false,
         NotOpened},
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
    // The expectations do not stop the test, so one failing case still lets the others run.
    for (const DispatchCase& c : cases) {
        expectDispatched(c);
    }
}

// With a single entry the index is ignored: absent, "0", "abc" and "1" all lead to index 0. A
// plain request with no action, or an unknown one, draws the form, where a list's form answers
// that it cannot be opened.
TEST_F(KOVAformDispatchTest, AFormOfOneEntryChangesItWhenNoneIsNamedAndRefusesWhatItCannotDo) {
    // Set once for the whole table; each case relies on it staying set across requests.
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
        {"form shown for another action", {{"Action", "Rename"}}, false, Token::Missing, "", false, ""},
        {"test posted without Submit", {{"Action", "Test"}}, false, Token::Posted, "test", true, ""},
    };
    for (const DispatchCase& c : cases) {
        expectDispatched(c);
    }
}

// A change or delete that posts its entry's name, over the list "A", "B", "C".
struct NamedCase {
    const char* name;
    KOVAvalues query;
    /// The posted "EntryName".
    std::string entry;
    std::string calls;
    /// The message: in the session for a delete, posted with the form drawn for a change.
    std::string message;
};

// The posted name must equal, case included, the entry at the index less one. Otherwise neither
// the check nor the operation runs, and the message says that the list has changed.
TEST_F(KOVAformDispatchTest, ANamedChangeOrDeleteRunsOnlyWhileItsNameStandsAtItsIndex) {
    const KOVAvalues delete2 = {{"Action", "Delete"}, {"Index", "2"}};
    const KOVAvalues modify2 = {{"Action", "Modify"}, {"Index", "2"}};
    // Index "2" stands for "B". Index "4" becomes 3, the first position past three entries, and
    // "-1" becomes 4294967294, far beyond them. For "-2147483648", one less in 32-bit unsigned
    // arithmetic is 2147483647, also past the end, so no name can match there.
    const NamedCase cases[] = {
        {"delete of the entry shown", delete2, "B", "checkDelete(1) deleteEntry(1)", ""},
        {"delete of another entry's name", delete2, "A", "", ChangedDelete},
        {"delete of an empty name", delete2, "", "", ChangedDelete},
        {"delete of a name that differs in case", delete2, "b", "", ChangedDelete},
        {"delete past the list", {{"Action", "Delete"}, {"Index", "4"}}, "C", "", ChangedDelete},
        {"delete at index -1", {{"Action", "Delete"}, {"Index", "-1"}}, "C", "", ChangedDelete},
        {"change of the entry shown", modify2, "B", "readAndCheckModify(1) modifyEntry(1)", ""},
        {"change of another entry's name", modify2, "C", "", ChangedSave},
        {"change past the list", {{"Action", "Modify"}, {"Index", "4"}}, "B", "", ChangedSave},
        {"change at index -2147483648",
         {{"Action", "Modify"}, {"Index", "-2147483648"}},
         "A",
         "",
         ChangedSave},
    };
    for (const NamedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same list, whatever the previous delete or change did to it.
        KOVAtestForm.Entries = {"A", "B", "C"};
        // Every case must name an action in its query, as at() throws when the key is absent.
        const bool isDelete = c.query.at("Action") == "Delete";
        KOVAvalues post = {{"FormToken", Fixture::Token}, {"EntryName", c.entry}};
        if (!isDelete) {
            post["Submit"] = "Save";
        }
        request(c.query, post, sessionWithToken());
        EXPECT_EQ(KOVAtestForm.calls(), c.calls);
        // A delete redirects whether it ran or was refused, and a successful change redirects with
        // no message. Only a refused change draws the form again.
        if (isDelete || c.message.empty()) {
            EXPECT_TRUE(redirected()) << Response->status() << " " << body();
            EXPECT_EQ(sessionError(), c.message);
        } else {
            EXPECT_TRUE(formShown()) << Response->status() << " " << body();
            EXPECT_EQ(postedError(), c.message);
        }
    }

    // Without the token nothing is compared: the form has expired.
    request(delete2, {{"EntryName", "A"}}, sessionWithToken());
    // "A" is also the wrong name for index 2, so getting the expired text rather than the
    // changed-list text shows that the token is checked first.
    EXPECT_EQ(sessionError(), Expired);
    request(modify2, {{"Submit", "Save"}, {"EntryName", "A"}}, sessionWithToken());
    EXPECT_EQ(postedError(), Expired);
    EXPECT_EQ(KOVAtestForm.calls(), "");

    // A form of one setting has no list: a posted name changes nothing of its save.
    KOVAtestForm.OneEntry = true;
    request({}, {{"Submit", "Save"}, {"EntryName", "A"}, {"FormToken", Fixture::Token}}, sessionWithToken());
    EXPECT_EQ(KOVAtestForm.calls(), "readAndCheckModify(0) modifyEntry(0)");
    EXPECT_TRUE(redirected());
}

TEST_F(KOVAformDispatchTest, AChangeWithoutTheTokenIsShownAgainWithTheExpiredText) {
    for (const KOVAvalues& query :
         {KOVAvalues{{"Action", "Add"}}, KOVAvalues{{"Action", "Modify"}, {"Index", "1"}}}) {
        // "Submit" is posted but "FormToken" is not, so the request counts as a save and is
        // refused before the form reads any field.
        request(query, {{"Submit", "Save"}, {"Name", "a"}}, sessionWithToken());
        EXPECT_TRUE(formShown());
        EXPECT_EQ(postedError(), Expired);
        EXPECT_EQ(KOVAtestForm.calls(), "");
    }
}

// A failed check must stop the step before its operation. Failed saves are drawn again with their
// message; a failed preparation of the add form or a refused delete redirects, leaving the message
// in the session.
TEST_F(KOVAformDispatchTest, FailedChecksShowTheFormWithTheMessagesOrGoToTheSession) {
    // This stays set for the change further down, which expects the same message.
    KOVAtestForm.CheckError = "<b>Name</b>: bad";
    run({"", {{"Action", "Add"}}, true, Token::Posted, "", false, ""});
    // The missing "addEntry" is the point: the check ran, failed, and nothing was added.
    EXPECT_EQ(KOVAtestForm.calls(), "readAndCheckAdd");
    EXPECT_TRUE(formShown());
    EXPECT_EQ(postedError(), "<b>Name</b>: bad");

    run({"", {{"Action", "Modify"}, {"Index", "1"}}, true, Token::Posted, "", false, ""});
    EXPECT_EQ(KOVAtestForm.calls(), "readAndCheckModify(0)");
    EXPECT_TRUE(formShown());
    EXPECT_EQ(postedError(), "<b>Name</b>: bad");

    KOVAtestForm.PrepareAddError = "<b>Name</b>: the list is full";
    run({"", {{"Action", "Add"}}, false, Token::Missing, "", false, ""});
    // This was a plain request for the add form, yet it redirects: when the preparation fails, no
    // form is drawn to carry the message.
    EXPECT_TRUE(redirected());
    EXPECT_EQ(sessionError(), "<b>Name</b>: the list is full");

    KOVAtestForm.DeleteRefusal = "<b>Name</b>: in use";
    run({"", {{"Action", "Delete"}, {"Index", "2"}}, false, Token::Posted, "", false, ""});
    // Index "2" reaches the check as 1, and the refusal keeps deleteEntry from following it.
    EXPECT_EQ(KOVAtestForm.calls(), "checkDelete(1)");
    EXPECT_TRUE(redirected());
    EXPECT_EQ(sessionError(), "<b>Name</b>: in use");
}

TEST_F(KOVAformDispatchTest, TwoMissingFieldsGiveBothMessagesWithOneBreakBetween) {
    KOVAtestForm.CheckFields = true;
    // run() posts only "Submit" and the token, so both fields the form checks are absent from the
    // request.
    run({"", {{"Action", "Add"}}, true, Token::Posted, "", false, ""});
    EXPECT_EQ(postedError(),
              "<b>Name</b>: Required field has no value.<br><b>Host Port</b>: Required field has no value.");
}

TEST_F(KOVAformDispatchTest, ThePostedErrorMessageIsAlwaysTheFormsOwn) {
    // A POST without "Submit" cannot place markup where the template shows the messages.
    request({{"Action", "Modify"}, {"Index", "1"}}, {{"ErrorMessage", "<b>x"}}, sessionWithToken());
    // No token is needed to draw the form, so this request gets as far as the template, where the
    // posted message must have been replaced by an empty one.
    EXPECT_TRUE(formShown());
    EXPECT_EQ(postedError(), "");
    request({}, {{"ErrorMessage", "<b>x"}}, sessionWithToken());
    EXPECT_TRUE(notOpenedShown()) << body();
    // Where the page has a message of its own, that message takes the place of the posted one.
    EXPECT_EQ(postedError(), NotOpened);
    // A plain request of the add form has no posted "ErrorMessage".
    request({{"Action", "Add"}}, {}, sessionWithToken());
    EXPECT_EQ(postedError(), "");
}

TEST_F(KOVAformDispatchTest, AQuotedNameReachesTheMessageEscaped) {
    KOVAtestForm.NameInUse = true;
    request({{"Action", "Modify"}, {"Index", "1"}},
            {{"Submit", "Save"}, {"Name", "<i>&"}, {"FormToken", Fixture::Token}}, sessionWithToken());
    // The posted name and the quotation marks around it are escaped, while the label's own markup
    // stays. The form therefore has to escape each value as it builds the message, since the
    // finished text is shown as markup.
    EXPECT_EQ(postedError(), "<b>Name</b>: The name &quot;&lt;i&gt;&amp;&quot; is already used.");
}

TEST_F(KOVAformDispatchTest, TheFirstRequestMakesTheSessionAndItsTokenWhichThenStays) {
    request({}, {});
    // Read before the next request, because the later steps must send this session back to get the
    // same token.
    const uint64_t session = Page->sessionId();
    // Zero means that no session was made; the test stops here because the rest depends on one.
    ASSERT_NE(session, 0u);
    const std::string token = str(Page->sessionValue(KOVAformToken::Name));
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;

    request({{"Action", "Add"}}, {{"Submit", "Save"}, {"FormToken", token}}, session);
    EXPECT_EQ(KOVAtestForm.calls(), "readAndCheckAdd addEntry");
    // The token is the same after a successful change, so a second form already open in this
    // session can still be submitted.
    EXPECT_EQ(str(Page->sessionValue(KOVAformToken::Name)), token);

    // Another session gets another token.
    request({}, {});
    EXPECT_NE(str(Page->sessionValue(KOVAformToken::Name)), token);
}

TEST(KOVAformTokenTest, ComparesWholeTextsOfEqualLength) {
    // The pairs differ in the last character, in the first, and in length where one text begins
    // the other, so a comparison that stops at the shorter text would fail. Two empty texts are
    // equal, so the result alone does not tell whether a token was present.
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
