// KOVAformErrorMailerThreadsTest.cpp - the error mail form on its page, over a service in a
// temporary installation tree: its checks and messages, what a change leaves in the record and
// the saved Configuration.xml (the stored password above all), and the test mail and the error
// mails as a real SMTP server (aiosmtpd on 127.0.0.1) receives them.
#include "ErrorMailerConfiguration.h"
#include "KOVAformServiceTestSupport.h"
#include "KOVAlog.h"
#include "TestAiosmtpd.h"

#include <functional>
#include <string>

namespace {

using Reply = FormReply;

class KOVAformErrorMailerThreads : public KOVAformServiceTest {
protected:
    void SetUp() override {
        KOVAformServiceTest::SetUp();
        ReturnUrl = "logs.html?tabMode=2";
        loadService("<Configuration LogLevel=\"1\">\n"
                    "  <ErrorMailer SendEmailOnErrorFlag=\"true\" "
                    "OutgoingMailServerAddress=\"mail.example\" "
                    "OutgoingMailServerPort=\"587\" EmailUserName=\"kova\" "
                    "SenderEmailAddress=\"kova@example.org\" "
                    "NotifyErrorEmailAddressList=\"ops@example.org\" "
                    "MaximumEmailReportedError=\"10\" CountOfErrorEmail=\"4\"/>\n"
                    "</Configuration>\n");
        {
            COLlocker lock(KOVAconfigurationLock());
            mailer().setEmailPassword("stored-secret");
        }
        openSession();
    }

    /// The record; the caller holds the configuration lock.
    ErrorMailerConfiguration& mailer() { return Service->configuration().errorMailer(); }
    /// The settings pointed at a local SMTP server, mail on, no password.
    /// Points the stored settings at the test's mail server, then lets `more` change them further,
    /// all under the configuration lock.
    void mailTo(unsigned short port, const char* recipients,
                const std::function<void(ErrorMailerConfiguration&)>& more = {}) {
        COLlocker lock(KOVAconfigurationLock());
        mailer().setOutgoingMailServerAddress("127.0.0.1");
        mailer().setOutgoingMailServerPort(port);
        mailer().setEmailUserName("");
        mailer().setEmailPassword("");
        mailer().setNotifyErrorEmailAddressList(recipients);
        if (more) {
            more(mailer());
        }
    }
    std::string clearPassword() {
        COLlocker lock(KOVAconfigurationLock());
        return str(mailer().emailPassword());
    }

    /// Requests editErrorMailer.html with the query and the posted values, the session's cookie
    /// always.
    Reply request(const Values& query, const Values& post = {}) {
        return requestPage("editErrorMailer.html", query, post);
    }
    /// A complete change, mail on, with the token; overrides replace or add fields.
    Reply modify(const Values& overrides = {}) {
        return request({{"Action", "Modify"}, {"Index", "1"}},
                       submitted({{"SendEmailOnErrorFlag", "true"},
                                  {"OutgoingMailServerAddress", "smtp.example"},
                                  {"OutgoingMailServerPort", "25"},
                                  {"EmailUserName", "kova"},
                                  {"EmailPassword", ""},
                                  {"SenderEmailAddress", "bridge@example.org"},
                                  {"NotifyErrorEmailAddressList", "a@example.org, b@example.org"},
                                  {"MaximumEmailReportedError", "5"},
                                  {"CountOfErrorEmail", "2"}},
                                 overrides));
    }
    /// The logs page's "Send test mail": a POST of the token alone.
    Reply testMail() { return request({{"Action", "Test"}}, {{"FormToken", Token}}); }

    /// The start tag of the saved file's ErrorMailer.
    std::string savedMailer() const { return savedTag("ErrorMailer"); }
};

TEST_F(KOVAformErrorMailerThreads, TheFormShowsTheRecordOrThePostedValuesButNeverAPassword) {
    const Reply shown = request({{"Action", "Modify"}, {"Index", "1"}});
    ASSERT_EQ(200, shown.Status) << shown.Error;
    const std::string& page = shown.Body;
    EXPECT_TRUE(contains(page, "name=\"SendEmailOnErrorFlag\" value=\"true\" checked>")) << page;
    EXPECT_TRUE(contains(page, "name=\"OutgoingMailServerAddress\" size=\"40\" value=\"mail.example\""))
        << page;
    EXPECT_TRUE(contains(page, "name=\"OutgoingMailServerPort\" size=\"40\" value=\"587\"")) << page;
    EXPECT_TRUE(contains(page, "name=\"CountOfErrorEmail\" size=\"40\" value=\"4\"")) << page;
    EXPECT_TRUE(contains(page, "name=\"EmailPassword\" size=\"40\" value=\"\">")) << page;
    EXPECT_TRUE(contains(page, "name=\"ClearEmailPassword\" value=\"true\">")) << page;
    EXPECT_TRUE(contains(page, "type=\"hidden\" name=\"FormToken\" value=\"" + Token + "\"")) << page;
    EXPECT_FALSE(contains(page, "AES:")) << page;
    EXPECT_FALSE(contains(page, "action=")) << page;
    EXPECT_TRUE(contains(page, "href=\"logs.html?tabMode=2\"")) << page;

    // Back with a message: the posted values, escaped, and still no password.
    const Reply again = modify({{"SendEmailOnErrorFlag", ""},
                                {"SenderEmailAddress", "<b>x</b>\r\n"},
                                {"EmailPassword", "typed-secret"},
                                {"ClearEmailPassword", "true"},
                                {"OutgoingMailServerPort", "2a"}});
    ASSERT_EQ(200, again.Status) << again.Error;
    EXPECT_TRUE(contains(again.Body, "<p class=\"message\">" + postedError() + "</p>")) << again.Body;
    EXPECT_TRUE(contains(again.Body, "name=\"SendEmailOnErrorFlag\" value=\"true\">")) << again.Body;
    EXPECT_TRUE(contains(again.Body, "name=\"ClearEmailPassword\" value=\"true\" checked>")) << again.Body;
    EXPECT_TRUE(contains(again.Body, "value=\"2a\"")) << again.Body;
    EXPECT_TRUE(contains(again.Body, "value=\"&lt;b&gt;x&lt;/b&gt;")) << again.Body;
    EXPECT_FALSE(contains(again.Body, "typed-secret")) << again.Body;
    EXPECT_FALSE(contains(again.Body, "stored-secret")) << again.Body;
}

TEST_F(KOVAformErrorMailerThreads, WithMailOnTheFieldsAreCheckedInOrderAndNothingChanges) {
    const std::string before = Tree.read("Configuration.xml");
    const Values empty = {{"OutgoingMailServerAddress", ""},
                          {"OutgoingMailServerPort", ""},
                          {"EmailUserName", ""},
                          {"SenderEmailAddress", ""},
                          {"NotifyErrorEmailAddressList", ""},
                          {"MaximumEmailReportedError", ""},
                          {"CountOfErrorEmail", ""}};
    EXPECT_EQ(200, modify(empty).Status);
    EXPECT_EQ("<b>Outgoing Mail Server</b>: Required field has no value.<br>"
              "<b>Outgoing Mail Server Port</b>: Required field has no value.<br>"
              "<b>Email Address List</b>: Required field has no value.<br>"
              "<b>Maximum Email Errors</b>: Required field has no value.<br>"
              "<b>Emails Sent</b>: Required field has no value.",
              postedError());

    struct Case {
        Values fields;
        std::string message;
    } cases[] = {
        {{{"OutgoingMailServerPort", "70000"}},
         "<b>Outgoing Mail Server Port</b>: The port must be from 1 to 65535."},
        {{{"OutgoingMailServerPort", "0"}},
         "<b>Outgoing Mail Server Port</b>: The port must be from 1 to 65535."},
        {{{"OutgoingMailServerPort", "25x"}}, "<b>Outgoing Mail Server Port</b>: Invalid integer."},
        {{{"MaximumEmailReportedError", "4294967296"}}, "<b>Maximum Email Errors</b>: Invalid integer."},
        {{{"CountOfErrorEmail", "-1"}}, "<b>Emails Sent</b>: Invalid integer."},
        {{{"OutgoingMailServerAddress", "smtp.example\r\nRCPT TO:<x@evil>"}},
         "<b>Outgoing Mail Server</b>: The value must not contain control characters."},
        {{{"EmailUserName", "kova\n"}},
         "<b>Email User Name</b>: The value must not contain control characters."},
        {{{"EmailPassword", "pass\rword"}},
         "<b>Email Password</b>: The value must not contain control characters."},
        {{{"NotifyErrorEmailAddressList", "a@example.org\x7F"}},
         "<b>Email Address List</b>: The value must not contain control characters."},
        // The texts are checked with mail off too: they are stored all the same.
        {{{"SendEmailOnErrorFlag", "false"}, {"SenderEmailAddress", "kova@example.org\r\nRCPT TO:<x@evil>"}},
         "<b>Sender Email Address</b>: The value must not contain control characters."},
    };
    for (const Case& c : cases) {
        const Reply reply = modify(c.fields);
        EXPECT_EQ(200, reply.Status) << c.message;
        EXPECT_EQ(c.message, postedError());
    }
    EXPECT_EQ(before, Tree.read("Configuration.xml"));
    COLlocker lock(KOVAconfigurationLock());
    EXPECT_EQ("mail.example", str(mailer().outgoingMailServerAddress()));
    EXPECT_EQ(4u, mailer().countOfErrorEmail());
}

TEST_F(KOVAformErrorMailerThreads, AChangeIsSavedAndKeepsOrClearsThePassword) {
    // Mail off, everything empty: nothing demanded, the port stored as 0.
    Reply reply = request({{"Action", "Modify"}, {"Index", "7"}},
                          {{"Submit", "Save"}, {"FormToken", Token}, {"OutgoingMailServerPort", ""}});
    EXPECT_TRUE(redirected(reply)) << reply.Status << " " << reply.Error << " " << postedError();
    std::string saved = savedMailer();
    EXPECT_TRUE(contains(saved, "SendEmailOnErrorFlag=\"false\"")) << saved;
    EXPECT_TRUE(contains(saved, "OutgoingMailServerAddress=\"\"")) << saved;
    EXPECT_TRUE(contains(saved, "OutgoingMailServerPort=\"0\"")) << saved;
    EXPECT_TRUE(contains(saved, "CountOfErrorEmail=\"0\"")) << saved;
    EXPECT_EQ("stored-secret", clearPassword());

    // Every field set, the password left empty: the stored one stays, in the file as it was.
    const std::string storedBefore = saved.substr(saved.find(" EmailPassword="), 60);
    reply = modify();
    EXPECT_TRUE(redirected(reply)) << reply.Status << " " << reply.Error << " " << postedError();
    saved = savedMailer();
    for (const char* field : {"SendEmailOnErrorFlag=\"true\"", "OutgoingMailServerAddress=\"smtp.example\"",
                              "OutgoingMailServerPort=\"25\"", "EmailUserName=\"kova\"",
                              "SenderEmailAddress=\"bridge@example.org\"",
                              "NotifyErrorEmailAddressList=\"a@example.org, b@example.org\"",
                              "MaximumEmailReportedError=\"5\"", "CountOfErrorEmail=\"2\""}) {
        EXPECT_TRUE(contains(saved, field)) << field << " in " << saved;
    }
    EXPECT_TRUE(contains(saved, storedBefore)) << saved;
    EXPECT_FALSE(contains(Tree.read("Configuration.xml"), "stored-secret"));
    EXPECT_EQ("stored-secret", clearPassword());

    // A typed password replaces it, and wins over the tick box; the tick box alone clears it.
    EXPECT_TRUE(redirected(modify({{"EmailPassword", "new-secret"}, {"ClearEmailPassword", "true"}})));
    EXPECT_EQ("new-secret", clearPassword());
    EXPECT_FALSE(contains(Tree.read("Configuration.xml"), "new-secret"));
    EXPECT_TRUE(redirected(modify({{"ClearEmailPassword", "true"}})));
    EXPECT_EQ("", clearPassword());
    EXPECT_TRUE(contains(savedMailer(), "EmailPassword=\"\"")) << savedMailer();
}

TEST_F(KOVAformErrorMailerThreads, TheTestMailGoesOnlyFromAPostWithTheTokenAndWithTheSavedSettings) {
    AiosmtpdServer server;
    const unsigned short port = server.port();
    ASSERT_NE(0, port) << "aiosmtpd did not start: " << server.file("server.log");

    // Stored flag off: no mail, and the browser still goes to the logs page.
    mailTo(port, "off@example.org", [](ErrorMailerConfiguration& m) { m.setSendEmailOnErrorFlag(false); });
    EXPECT_TRUE(redirected(testMail()));

    // Flag on, but a GET, or a POST without the token: nothing is sent.
    mailTo(port, "refused@example.org", [](ErrorMailerConfiguration& m) { m.setSendEmailOnErrorFlag(true); });
    Reply reply = request({{"Action", "Test"}});
    EXPECT_TRUE(redirected(reply));
    EXPECT_EQ("The form has expired. Please submit it again.",
              str(*Web.sessionValue(Session, "ErrorMessage")));
    reply = request({{"Action", "Test"}, {"FormToken", Token}});
    EXPECT_TRUE(redirected(reply));

    // Values typed into a form but refused are not what the test mails with.
    mailTo(port, "saved@example.org");
    EXPECT_EQ(200, modify({{"NotifyErrorEmailAddressList", "typed@example.org"},
                           {"OutgoingMailServerAddress", "127.0.0.1"},
                           {"OutgoingMailServerPort", std::to_string(port)},
                           {"MaximumEmailReportedError", "x"}})
                       .Status);
    reply = request({{"Action", "Test"}},
                    {{"FormToken", Token}, {"NotifyErrorEmailAddressList", "posted@example.org"}});
    EXPECT_TRUE(redirected(reply)) << reply.Status << " " << reply.Error;

    // The first mail the server saw is this one: the requests before queued none.
    const std::string mail = server.mail(1);
    EXPECT_TRUE(contains(mail, "RCPT saved@example.org\n\n")) << mail;
    EXPECT_TRUE(contains(mail, "\r\nSubject: Morvane KOVA Service Test\r\n")) << mail;
    EXPECT_EQ("", server.file("mail.2"));
}

TEST_F(KOVAformErrorMailerThreads, EmailsSentSetTo0LetsTheNextErrorBeMailedAfterTheLimit) {
    AiosmtpdServer server;
    const unsigned short port = server.port();
    ASSERT_NE(0, port) << "aiosmtpd did not start: " << server.file("server.log");
    mailTo(port, "ops@example.org", [](ErrorMailerConfiguration& m) {
        m.setMaximumEmailReportedError(2);
        m.setCountOfErrorEmail(2);
    });
    KOVAlog& log = KOVAlog::instance();
    const int32_t level = log.level();
    log.setLevel(1);
    log.write(1, "Client \"lab\": over the limit");

    const Reply reply = modify({{"OutgoingMailServerAddress", "127.0.0.1"},
                                {"OutgoingMailServerPort", std::to_string(port)},
                                {"NotifyErrorEmailAddressList", "ops@example.org"},
                                {"MaximumEmailReportedError", "2"},
                                {"CountOfErrorEmail", "0"}});
    EXPECT_TRUE(redirected(reply)) << reply.Status << " " << reply.Error << " " << postedError();
    log.write(1, "Client \"lab\": mailed again");
    log.setLevel(level);

    const std::string mail = server.mail(1);
    EXPECT_TRUE(contains(mail, "Client \"lab\": mailed again")) << mail;
    EXPECT_FALSE(contains(mail, "over the limit")) << mail;
    COLlocker lock(KOVAconfigurationLock());
    EXPECT_EQ(1u, mailer().countOfErrorEmail());
}

} // namespace
