// KOVAformUnnamedEntryThreadsTest.cpp - the eight forms submitted as their page names open them,
// without the Action and Index of the Dashboard's and the tabs' links: a list form refuses the
// save in words and changes nothing; a form of one setting (over a service with KOVA MS running on
// its stand-ins) saves it, its checks run as for its tab's link; an action that is not the form's
// own is refused in words. None of them is ever drawn again silently unsaved.
#include "KOVAdataFactory.h"
#include "KOVAformPasswordTestSupport.h"
#include "KOVAformRenderer.h"

#include <string>
#include <vector>

namespace {

using Values = KOVAvalues;

const std::string NotSaved = KOVAformRenderer::NotSavedText;
const std::string NotDeleted = KOVAformRenderer::NotDeletedText;

// A form's page, where it returns to, and posted values: for a list form an entry its checks
// take, for a form of one setting values its checks refuse (so that nothing restarts).
struct Form {
    const char* Page;
    const char* ReturnUrl;
    Values Fields;
};

const std::vector<Form>& oneSettingForms() {
    static const std::vector<Form> forms = {
        {"editSettings.html",
         "kovams.html?tabMode=3",
         {{"SenderPartyId", ""}, {"ReceiverPartyId", "lab"}, {"Domain", "lab.example"}, {"Port", "x"}}},
        {"editKeyStore.html",
         "kovams.html?tabMode=3",
         {{"ExistingPassword", "short"}, {"ValidKeyStore", "false"}}},
        {"editPassword.html",
         "kovams.html?tabMode=3",
         {{"ExistingPassword", "wrongPass1"},
          {"NewPassword", "newPass12"},
          {"NewPasswordConfirm", "newPass12"}}},
        {"editErrorMailer.html",
         "logs.html?tabMode=2",
         {{"SendEmailOnErrorFlag", "true"},
          {"OutgoingMailServerAddress", "smtp.example"},
          {"OutgoingMailServerPort", "x"},
          {"SenderEmailAddress", "bridge@example.org"},
          {"NotifyErrorEmailAddressList", "ops@example.org"},
          {"MaximumEmailReportedError", "0"},
          {"CountOfErrorEmail", "0"}}},
    };
    return forms;
}

// Saves that name no action.
const std::vector<Values>& noAction() {
    static const std::vector<Values> queries = {{}, {{"Index", "1"}}};
    return queries;
}

// Changes without a usable Index.
const std::vector<Values>& noIndex() {
    static const std::vector<Values> queries = {
        {{"Action", "Modify"}},
        {{"Action", "Modify"}, {"Index", ""}},
        {{"Action", "Modify"}, {"Index", "0"}},
        {{"Action", "Modify"}, {"Index", "abc"}},
    };
    return queries;
}

// Actions that are no save: unknown, and the test mail's (submitted).
const std::vector<Values>& otherActions() {
    static const std::vector<Values> queries = {
        {{"Action", "Rename"}, {"Index", "1"}},
        {{"Action", "Test"}},
        {{"Action", "modify"}, {"Index", "1"}},
    };
    return queries;
}

std::string describe(const Values& query) {
    std::string text = "query:";
    for (const auto& value : query) {
        text += " " + value.first + "=" + value.second;
    }
    return text;
}

// What both fixtures ask of a reply. Base is the fixture of a service and its pages.
template <class Base>
class KOVAformUnnamedEntryTest : public Base {
protected:
    /// Submits the form's fields with the token to the page with the query.
    FormReply save(const Form& form, const Values& query) {
        return this->requestPage(form.Page, query, this->submitted(form.Fields));
    }
    /// Saves the form with each of the queries: each must draw the form again with the message.
    void expectShownWith(const Form& form, const std::vector<Values>& queries, const std::string& message) {
        for (const Values& query : queries) {
            SCOPED_TRACE(describe(query));
            EXPECT_TRUE(shownWith(save(form, query), message));
        }
    }
    /// Whether the reply draws the form again with exactly that message.
    ::testing::AssertionResult shownWith(const FormReply& reply, const std::string& message) {
        if (reply.Status != 200) {
            return ::testing::AssertionFailure() << "status " << reply.Status << " " << reply.Error;
        }
        if (reply.PostedError != message) {
            return ::testing::AssertionFailure() << "message \"" << reply.PostedError << "\"";
        }
        return ::testing::AssertionSuccess();
    }
};

// The list forms over a service whose configuration holds one entry of each.
class KOVAformUnnamedListEntryThreads : public KOVAformUnnamedEntryTest<KOVAformServiceTest> {
protected:
    void SetUp() override {
        KOVAformServiceTest::SetUp();
        loadService(seed());
        openSession();
    }
    static std::string seed() {
        return "<Configuration LogLevel=\"1\">\n"
               "  <KovaMs>\n"
               "    <Sender>\n"
               "      <SenderRoute CpaName=\"Local\" ReceiverPartyId=\"lab\" ReceiverDomain=\"lab.example\" "
               "ReceiverPort=\"8080\"/>\n"
               "    </Sender>\n"
               "    <Receiver IncomingDirectory=\"incoming\">\n"
               "      <ReceiverRoute CpaName=\"In\" Client=\"Lab\"/>\n"
               "    </Receiver>\n"
               "  </KovaMs>\n"
               "  <ClientList>\n"
               "    <Client Name=\"Lab\" PollTime=\"20\" HostAddress=\"127.0.0.1\" HostPort=\"1\" "
               "ConnectionTimeOut=\"2000\" AckTimeOut=\"2000\" RetryCount=\"0\">\n"
               "      <AckVerification TRE:PolymorphicType=\"AckEngineNoQsd\" VerificationMode=\"0\"/>\n"
               "    </Client>\n"
               "  </ClientList>\n"
               "  <ServerList>\n"
               "    <Server Name=\"Ward\" Port=\"2575\" Route=\"Local\">\n"
               "      <AckGeneration TRE:PolymorphicType=\"AckEngineNoQsd\"/>\n"
               "    </Server>\n"
               "  </ServerList>\n"
               "</Configuration>\n";
    }
    /// The forms of the Dashboard's lists.
    static std::vector<Form> listForms() {
        return {
            {"editEncryptor.html",
             "dashboard.html?tabMode=0",
             {{"Name", "In"}, {"Port", "2575"}, {"Route", "Local"}, {"UseQsdFile", "AckEngineNoQsd"}}},
            {"editDecryptor.html", "dashboard.html?tabMode=0", clientFields()},
            {"editSenderRoute.html",
             "dashboard.html?tabMode=0",
             {{"CpaName", "Lab"},
              {"ReceiverPartyId", "lab"},
              {"ReceiverHostAddress", "lab.example"},
              {"ReceiverPort", "8080"}}},
            {"editReceiverRoute.html",
             "dashboard.html?tabMode=0",
             {{"CpaName", "In"},
              {"SenderPartyId", "clinic"},
              {"SenderDomain", "clinic.example"},
              {"SenderPort", "8080"},
              {"Client", "New"}}},
        };
    }
};

// The forms of one setting over a service with KOVA MS installed and running.
class KOVAformUnnamedSettingThreads
    : public KOVAformUnnamedEntryTest<kovaformpassword::KOVAformPasswordTest> {};

TEST_F(KOVAformUnnamedListEntryThreads,
       AListFormRefusesASaveThatNamesNoEntryOrAnotherActionAndChangesNothing) {
    const std::string before = saved();
    for (const Form& form : listForms()) {
        SCOPED_TRACE(form.Page);
        expectShownWith(form, noAction(), NotSaved);
        expectShownWith(form, otherActions(), NotSaved);
        // A change's page cannot be drawn without its entry: its error page says what to do.
        for (const Values& query : noIndex()) {
            SCOPED_TRACE(describe(query));
            const FormReply reply = save(form, query);
            EXPECT_EQ(500, reply.Status);
            EXPECT_NE(std::string::npos, reply.Error.find(KOVAdataFactory::NoEntryAdvice)) << reply.Error;
        }
        // The Dashboard's delete names its entry; one that does not is refused.
        const FormReply reply = requestPage(form.Page, {{"Action", "Delete"}}, {{"FormToken", Token}});
        EXPECT_EQ(302, reply.Status);
        EXPECT_EQ(form.ReturnUrl, reply.Location);
        EXPECT_EQ(NotDeleted, sessionError());
    }
    EXPECT_EQ(before, saved());
    EXPECT_EQ("", calls());
}

TEST_F(KOVAformUnnamedSettingThreads, AFormOfOneSettingChecksAndSavesItWhenNoEntryIsNamed) {
    for (const Form& form : oneSettingForms()) {
        SCOPED_TRACE(form.Page);
        ReturnUrl = form.ReturnUrl;
        // What the tab's link gets for the same values: its checks' messages.
        const std::string checked = save(form, {{"Action", "Modify"}, {"Index", "1"}}).PostedError;
        ASSERT_NE("", checked);
        ASSERT_NE(NotSaved, checked);
        expectShownWith(form, noAction(), checked);
        expectShownWith(form, noIndex(), checked);
        expectShownWith(form, otherActions(), NotSaved);
        expectShownWith(form, {{{"Action", "Add"}}}, NotSaved);
        const FormReply reply =
            request(form.Page, {{"Action", "Delete"}, {"Index", "1"}}, {{"FormToken", Token}});
        EXPECT_TRUE(redirected(reply)) << reply.Status;
        EXPECT_EQ(NotDeleted, sessionError());
    }
    // The checks ran the password tool, but nothing was stopped or started.
    EXPECT_EQ(std::string::npos, calls().find("net\t")) << calls();

    // Values that pass are saved as through the tab's link.
    ReturnUrl = "logs.html?tabMode=2";
    Form mail = oneSettingForms().back();
    mail.Fields["OutgoingMailServerPort"] = "2525";
    EXPECT_TRUE(redirected(save(mail, {})));
    EXPECT_EQ("2525", attribute(savedTag("ErrorMailer"), "OutgoingMailServerPort"));
    EXPECT_EQ("smtp.example", attribute(savedTag("ErrorMailer"), "OutgoingMailServerAddress"));
}

} // namespace
