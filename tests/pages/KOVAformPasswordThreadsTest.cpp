// KOVAformPasswordThreadsTest.cpp - the password form on its page, over a service whose KOVA MS
// runs on the installation tree's stand-ins: the checks and which of them run KOVA MS's tools, a
// change as the password file, the saved Configuration.xml and the call log show it, and a
// failure of the controller.
#include "KOVAformPasswordTestSupport.h"

using namespace kovaformpassword;

namespace {

// Each test starts from the inherited SetUp: KOVA MS is installed and running with
// InitialPassword, its call log is empty and a session with a form token is open.
class KOVAformPasswordThreads : public KOVAformPasswordTest {
protected:
    // All three field names contain "Password", so request() remembers each value of six bytes or
    // more and checks that neither this reply nor a later one in the same test shows it.
    Reply change(const std::string& existing, const std::string& password, const std::string& confirmation) {
        return submit("editPassword.html", {{"ExistingPassword", existing},
                                            {"NewPassword", password},
                                            {"NewPasswordConfirm", confirmation}});
    }
};

// Submits one bad combination per row and compares the whole message text, so the order of the
// messages and the <br> between them count too. Since no row may change anything, every row can
// start from the same InitialPassword.
TEST_F(KOVAformPasswordThreads, EachFailedCheckShowsItsMessagesAndChangesNothing) {
    // The answer when the current password already breaks the rules for its form. The cipher tool
    // is then not run, whereas "is not correct" comes only after the tool has tried the password.
    const char* const notValid = "<b>Current Password</b>: The password is not valid.";
    // Tried is false exactly in the rows whose messages begin with notValid. The checks of the new
    // password still run in such a row: "x\r" with "abcdefgh" and "abcdefgi" gives three messages,
    // for the current password, the mismatch and the missing number.
    const struct {
        const char* Name;
        std::string Existing, Password, Confirmation;
        std::string Messages;
        /// Whether the current password is tried by KOVA MS's cipher tool.
        bool Tried;
    } cases[] = {
        {"current breaks the rules", "abcdefgh", "n3wSecret99", "n3wSecret99", notValid, false},
        {"current too short", "abc1234", "n3wSecret99", "n3wSecret99", notValid, false},
        // A line break would have been an answer of its own to the tool.
        {"current with CR", std::string(InitialPassword) + "\r", "n3wSecret99", "n3wSecret99", notValid,
         false},
        {"current with LF and more", "tqRW\na908", "n3wSecret99", "n3wSecret99", notValid, false},
        {"current with DEL", std::string(InitialPassword) + "\x7f", "n3wSecret99", "n3wSecret99", notValid,
         false},
        {"current wrong", "wr0ngPassword", "n3wSecret99", "n3wSecret99",
         "<b>Current Password</b>: The password is not correct.", true},
        {"new equal to current and confirmation", InitialPassword, InitialPassword, InitialPassword,
         "<b>New Password</b>: The new password matches the current password.", true},
        {"new equal to current, confirmation differs", InitialPassword, InitialPassword, "n3wSecret99",
         "<b>New Password</b> and <b>Confirm New Password</b> do not match.", true},
        {"confirmation differs", InitialPassword, "n3wSecret99", "n3wSecret98",
         "<b>New Password</b> and <b>Confirm New Password</b> do not match.", true},
        {"new breaks two rules", InitialPassword, "abc", "abc",
         "<b>New Password</b>: The password must have a minimum of 8 characters.<br><b>New Password</b>: The "
         "password must contain at least one number.",
         true},
        {"new with CR", InitialPassword, "n3wSecret\r99", "n3wSecret\r99",
         "<b>New Password</b>: The value must not contain control characters.", true},
        {"everything at once", "x\r", "abcdefgh", "abcdefgi",
         std::string(notValid) +
             "<br><b>New Password</b> and <b>Confirm New Password</b> do not match.<br><b>New "
             "Password</b>: The password must contain at least one number.",
         false},
    };
    const std::string file = saved();
    const std::string passwords = passwordFile(InitialPassword);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Empties the log for each row, so that the comparison with calls() below sees the tools
        // run by this submit alone.
        forgetCalls();
        const Reply reply = change(c.Existing, c.Password, c.Confirmation);
        ASSERT_EQ(200, reply.Status) << reply.Error;
        EXPECT_EQ(c.Messages, postedError());
        EXPECT_TRUE(contains(reply.Body, "<p class=\"message\">" + c.Messages + "</p>")) << reply.Body;
        // The inputs stay empty after a failed submit.
        EXPECT_EQ(3u, count(reply.Body, "type=\"password\"")) << reply.Body;
        // Also covers a current password too short for request() to remember, such as the two
        // bytes "x\r". A row with an empty one would not work here, as the text sought would then
        // match any value attribute.
        EXPECT_FALSE(contains(reply.Body, "value=\"" + c.Existing)) << reply.Body;
        // Only the cipher tool may have run: KOVA MS was not stopped.
        EXPECT_EQ(c.Tried ? "java\t-Xmx256M\torg.kova.ms.tools.SubstitutionCipher\n" : "", calls());
    }
    // Checked once after all rows: the configuration text, the deciphered password file and the
    // password that the controller accepts are as they were before the first.
    EXPECT_EQ(file, saved());
    EXPECT_EQ(passwords, passwordFile(InitialPassword));
    EXPECT_TRUE(controller().isPasswordCorrect(InitialPassword));
}

TEST_F(KOVAformPasswordThreads, AChangeReEnciphersThePasswordFileSavesTheNewProofAndRestartsKovaMs) {
    const std::string before = saved();
    const std::string key = attribute(before, "KovaMs", "ServiceKey");
    const std::string seed = attribute(before, "KovaMs", "ServiceSeed");
    const std::string passwords = passwordFile(InitialPassword);
    // Without this stop, a file that could not be deciphered before or after the change would give
    // "<failed>" both times and pass the comparison below.
    ASSERT_NE("<failed>", passwords);

    ASSERT_TRUE(redirected(change(InitialPassword, "n3wSecret99", "n3wSecret99")));
    // The file holds the same text as before, but now opens with the new password and no longer
    // with the old one.
    EXPECT_EQ(passwords, passwordFile("n3wSecret99"));
    EXPECT_EQ("<failed>", passwordFile(InitialPassword));
    const std::string after = saved();
    const std::string newKey = attribute(after, "KovaMs", "ServiceKey");
    const std::string newSeed = attribute(after, "KovaMs", "ServiceSeed");
    EXPECT_NE(key, newKey);
    EXPECT_NE(seed, newSeed);
    // KOVA MS reads the proof from its own configurations, which the save carries too.
    EXPECT_EQ(newKey, attribute(after, "Sender", "ServiceKey"));
    // The key is looked up in the sender's element and the seed in the receiver's, so both
    // elements must have been rewritten.
    EXPECT_EQ(newSeed, attribute(after, "Receiver", "ServiceSeed"));
    EXPECT_TRUE(contains(Tree.read("sender/sender.xml"), newKey));
    // Needs both services stopped before the first is started again, with the client ahead of
    // Tomcat each way.
    EXPECT_TRUE(restarted()) << calls();
    EXPECT_FALSE(contains(calls(), "n3wSecret99")) << "passwords go to the tools' input only";
    EXPECT_FALSE(std::filesystem::exists(Tree / "common/passwords.xml"));

    // The new password is now the current one.
    forgetCalls();
    // The reply itself is not needed, as postedError() gives the message of this post. The old
    // password is well formed, so it is refused as not correct rather than not valid.
    change(InitialPassword, "an0therOne", "an0therOne");
    EXPECT_EQ("<b>Current Password</b>: The password is not correct.", postedError());
    // A second change succeeds only if the saved proof and the password file both follow the first
    // one.
    ASSERT_TRUE(redirected(change("n3wSecret99", "an0therOne", "an0therOne")));
    EXPECT_EQ(passwords, passwordFile("an0therOne"));
}

// The posted passwords pass every check, so the failure comes from the enciphering step and is
// answered as an error page with status 500, not as a message on the form.
TEST_F(KOVAformPasswordThreads, AFailingToolGivesTheErrorPageAndTheFormSavesNothing) {
    const std::string before = saved();
    // The tool cannot write its new file where a directory stands.
    Tree.makeDir("common/passwords.new");
    const Reply reply = change(InitialPassword, "n3wSecret99", "n3wSecret99");
    EXPECT_EQ(500, reply.Status);
    EXPECT_EQ("KOVA MS: Password file encryption failed.", reply.Error);
    EXPECT_EQ(before, saved());
    // The old password must stay in force when the file could not be enciphered anew; a new proof
    // saved beside the old file would leave the two on different passwords.
    EXPECT_TRUE(controller().isPasswordCorrect(InitialPassword));
    EXPECT_FALSE(std::filesystem::exists(Tree / "common/passwords.xml"));
}

TEST_F(KOVAformPasswordThreads, TheFormIsDrawnInItsWindowWithEmptyPasswordInputs) {
    // With nothing posted, this is the form as first opened.
    const Reply reply = request("editPassword.html", {{"Action", "Modify"}, {"Index", "1"}}, {});
    ASSERT_EQ(200, reply.Status) << reply.Error;
    const std::string& page = reply.Body;
    // The link leads to the address that SetUp puts in ReturnUrl.
    EXPECT_TRUE(contains(page, "<a href=\"kovams.html?tabMode=3\"><img src=\"images/x.gif\"")) << page;
    EXPECT_TRUE(contains(page, "<form id=\"password\" method=\"post\">")) << page;
    EXPECT_TRUE(contains(page, "<input type=\"hidden\" name=\"FormToken\" value=\"" + Token + "\">")) << page;
    for (const char* name : {"ExistingPassword", "NewPassword", "NewPasswordConfirm"}) {
        // The text runs unbroken from the type to autocomplete, so a value attribute between them
        // would fail the match. What autocomplete is set to is left open.
        EXPECT_TRUE(contains(page, "<input type=\"password\" id=\"" + std::string(name) + "\" name=\"" +
                                       name + "\" size=\"40\" autocomplete="))
            << name;
    }
    EXPECT_FALSE(contains(page, "value=\"\"")) << "no input of the form holds a value";
    EXPECT_FALSE(contains(page, "class=\"message\"")) << page;

    // Without the token the change is not made.
    const Reply expired = request("editPassword.html", {{"Action", "Modify"}, {"Index", "1"}},
                                  {{"Submit", "Save"},
                                   {"ExistingPassword", InitialPassword},
                                   {"NewPassword", "n3wSecret99"},
                                   {"NewPasswordConfirm", "n3wSecret99"}});
    // The fields are those of the change that succeeds above, posted through request() because
    // submit() would add the token. The missing token is thus the only reason for the refusal, and
    // the form comes back with status 200 instead of a redirect.
    EXPECT_EQ(200, expired.Status);
    EXPECT_EQ("The form has expired. Please submit it again.", postedError());
    EXPECT_TRUE(controller().isPasswordCorrect(InitialPassword));
}

} // namespace
