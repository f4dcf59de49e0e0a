// KOVAformNumbersThreadsTest.cpp - the forms' unsigned numbers over a service in a temporary
// installation tree: a number saved is written to Configuration.xml and shown on the form as the
// same digits, and the form posted back unchanged saves again; a number past 32 bits is refused
// with the field's message; a Configuration.xml that spells large numbers negative (as earlier
// versions wrote them) loads to the same values and is written back unsigned.
#include "KOVAformServiceTestSupport.h"
#include "KOVAlog.h"

#include <string>
#include <vector>

namespace {

/// The numbers around the sign bit of a 32-bit member, and the highest.
const char* const Integers[] = {"0", "2147483647", "2147483648", "4294967295"};
/// The same for a port, stored in a 32-bit member but checked from 1 to 65535.
const char* const Ports[] = {"1", "32767", "32768", "65535"};

/// A form's numeric fields: the posted name (also the attribute of the saved element) and the
/// label its messages carry.
struct NumberField {
    const char* Name;
    const char* Label;
};

const NumberField ClientIntegers[] = {{"PollTime", "Poll Time"},
                                      {"ConnectionTimeOut", "Connection Time Out"},
                                      {"AckTimeOut", "ACK Time Out"},
                                      {"RetryCount", "Retry Count"}};
const NumberField MailerIntegers[] = {{"MaximumEmailReportedError", "Maximum Email Errors"},
                                      {"CountOfErrorEmail", "Emails Sent"}};

/// One client, on a port that refuses connections, and the error mailer, mail on (the test's
/// handler takes the errors); the numbers as given.
std::string configurationText(const std::string& logLevel, const std::string& clientNumbers,
                              const std::string& mailerNumbers) {
    return "<Configuration LogLevel=\"" + logLevel +
           "\">\n"
           "  <ErrorMailer SendEmailOnErrorFlag=\"true\" OutgoingMailServerAddress=\"127.0.0.1\" "
           "OutgoingMailServerPort=\"587\" NotifyErrorEmailAddressList=\"ops@example.org\" " +
           mailerNumbers +
           "/>\n"
           "  <ClientList>\n"
           "    <Client Name=\"Lab\" HostAddress=\"127.0.0.1\" HostPort=\"1\" " +
           clientNumbers +
           ">\n"
           "      <AckVerification TRE:PolymorphicType=\"AckEngineNoQsd\" VerificationMode=\"0\"/>\n"
           "    </Client>\n"
           "  </ClientList>\n"
           "</Configuration>\n";
}

const std::string PlainConfiguration =
    configurationText("1", "PollTime=\"20\" ConnectionTimeOut=\"2000\" AckTimeOut=\"2000\" RetryCount=\"0\"",
                      "MaximumEmailReportedError=\"10\" CountOfErrorEmail=\"4\"");

/// The value that the page's input of that name shows; "(none)" without one.
std::string shownValue(const std::string& page, const std::string& name) {
    const size_t at = page.find("name=\"" + name + "\"");
    if (at == std::string::npos) {
        return "(none)";
    }
    return attribute(page.substr(at - 1, page.find('>', at) - at + 1), "value");
}

class KOVAformNumbersThreads : public KOVAformServiceTest {
protected:
    void TearDown() override {
        KOVAformServiceTest::TearDown();
        KOVAlog::setErrorHandler(PreviousHandler);
    }

    /// Loads the service from the Configuration.xml text.
    void start(const std::string& text) {
        PreviousHandler = KOVAlog::setErrorHandler([](const COLstring&) {});
        loadService(text);
        openSession();
        Service->clientManager().startAll();
    }

    /// The client form's or the error mailer form's page, one entry to change.
    struct Form {
        const char* Page;
        const char* Index;
        const char* Element; ///< the saved element's name
        Values Fields;       ///< a complete, valid change
    };
    static Form clientForm() {
        return {"editDecryptor.html", "1", "Client",
                with(clientFields(), {{"Name", "Lab"}, {"HostPort", "1"}})};
    }
    static Form mailerForm() {
        return {"editErrorMailer.html",
                "1",
                "ErrorMailer",
                {{"SendEmailOnErrorFlag", "true"}, // the numbers are checked only with mail on
                 {"OutgoingMailServerAddress", "127.0.0.1"},
                 {"OutgoingMailServerPort", "587"},
                 {"EmailUserName", ""},
                 {"EmailPassword", ""},
                 {"SenderEmailAddress", "kova@example.org"},
                 {"NotifyErrorEmailAddressList", "ops@example.org"},
                 {"MaximumEmailReportedError", "10"},
                 {"CountOfErrorEmail", "4"}}};
    }

    /// The form's Modify page as the browser first asks for it.
    FormReply show(const Form& form) {
        return requestPage(form.Page, {{"Action", "Modify"}, {"Index", form.Index}}, {});
    }
    /// Saves the form's fields, the overrides replacing some, with the token.
    FormReply save(const Form& form, const Values& overrides) {
        return requestPage(form.Page, {{"Action", "Modify"}, {"Index", form.Index}},
                           submitted(form.Fields, overrides));
    }
    static bool accepted(const FormReply& reply) { return reply.Status == 302; }

    /// Saves value in every field of the form; then the saved file and the page show the same
    /// digits, and the page's values posted back unchanged save them again.
    void roundTrip(const Form& form, const std::vector<const char*>& fields, const char* value) {
        SCOPED_TRACE(std::string(form.Page) + " " + value);
        Values numbers;
        for (const char* field : fields) {
            numbers[field] = value;
        }
        const FormReply first = save(form, numbers);
        ASSERT_TRUE(accepted(first)) << first.Status << " " << first.PostedError << first.Error;
        const FormReply shown = show(form);
        ASSERT_EQ(200, shown.Status) << shown.Error;
        Values again;
        for (const char* field : fields) {
            EXPECT_EQ(value, attribute(savedTag(form.Element), field)) << field;
            EXPECT_EQ(value, shownValue(shown.Body, field)) << field;
            again[field] = shownValue(shown.Body, field);
        }
        Tree.write("Configuration.xml", PlainConfiguration); // the next save writes it again
        const FormReply second = save(form, again);
        ASSERT_TRUE(accepted(second)) << second.Status << " " << second.PostedError << second.Error;
        for (const char* field : fields) {
            EXPECT_EQ(value, attribute(savedTag(form.Element), field)) << field;
        }
    }

    KOVAlog::ErrorHandler PreviousHandler = nullptr;
};

TEST_F(KOVAformNumbersThreads, IntegersAndPortsComeBackAsSaved) {
    start(PlainConfiguration);
    std::vector<const char*> clientIntegers, mailerIntegers;
    for (const NumberField& field : ClientIntegers) {
        clientIntegers.push_back(field.Name);
    }
    for (const NumberField& field : MailerIntegers) {
        mailerIntegers.push_back(field.Name);
    }
    for (const char* value : Integers) {
        roundTrip(clientForm(), clientIntegers, value);
        roundTrip(mailerForm(), mailerIntegers, value);
    }
    for (const char* port : Ports) {
        roundTrip(clientForm(), {"HostPort"}, port);
        roundTrip(mailerForm(), {"OutgoingMailServerPort"}, port);
    }
}

TEST_F(KOVAformNumbersThreads, NumbersPastTheirRangeAreRefusedWithTheFieldsMessage) {
    start(PlainConfiguration);
    const std::string before = Tree.read("Configuration.xml");
    const Form client = clientForm(), mailer = mailerForm();
    struct Case {
        const Form& form;
        const char* field;
        const char* value;
        std::string message;
    };
    std::vector<Case> cases;
    for (const NumberField& field : ClientIntegers) {
        cases.push_back(
            {client, field.Name, "4294967296", "<b>" + std::string(field.Label) + "</b>: Invalid integer."});
    }
    for (const NumberField& field : MailerIntegers) {
        cases.push_back(
            {mailer, field.Name, "4294967296", "<b>" + std::string(field.Label) + "</b>: Invalid integer."});
    }
    const struct {
        const Form& form;
        const char* name;
        const char* label;
    } ports[] = {{client, "HostPort", "Host Port"},
                 {mailer, "OutgoingMailServerPort", "Outgoing Mail Server Port"}};
    for (const auto& port : ports) {
        cases.push_back(
            {port.form, port.name, "4294967296", "<b>" + std::string(port.label) + "</b>: Invalid integer."});
        for (const char* value : {"0", "65536"}) {
            cases.push_back({port.form, port.name, value,
                             "<b>" + std::string(port.label) + "</b>: The port must be from 1 to 65535."});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + "=" + c.value);
        const FormReply reply = save(c.form, {{c.field, c.value}});
        EXPECT_EQ(200, reply.Status) << reply.Error;
        EXPECT_EQ(c.message, reply.PostedError);
        // Shown back as typed, to be mended.
        EXPECT_EQ(c.value, shownValue(reply.Body, c.field));
        EXPECT_EQ(before, Tree.read("Configuration.xml"));
    }
}

TEST_F(KOVAformNumbersThreads, NegativeSpellingsLoadToTheSameNumbersAndAreWrittenUnsigned) {
    start(configurationText(
        "-1",
        "PollTime=\"-1294967296\" ConnectionTimeOut=\"-2147483648\" AckTimeOut=\"2147483647\" "
        "RetryCount=\"-1\"",
        "MaximumEmailReportedError=\"-2\" CountOfErrorEmail=\"-2147483647\""));
    const Values client = {{"PollTime", "3000000000"},
                           {"ConnectionTimeOut", "2147483648"},
                           {"AckTimeOut", "2147483647"},
                           {"RetryCount", "4294967295"}};
    const Values mailer = {{"MaximumEmailReportedError", "4294967294"}, {"CountOfErrorEmail", "2147483649"}};
    const struct {
        Form form;
        const Values& numbers;
    } forms[] = {{clientForm(), client}, {mailerForm(), mailer}};
    for (const auto& f : forms) {
        SCOPED_TRACE(f.form.Page);
        const FormReply shown = show(f.form);
        ASSERT_EQ(200, shown.Status) << shown.Error;
        Values posted;
        for (const auto& number : f.numbers) {
            EXPECT_EQ(number.second, shownValue(shown.Body, number.first)) << number.first;
            posted[number.first] = shownValue(shown.Body, number.first);
        }
        const FormReply reply = save(f.form, posted);
        ASSERT_TRUE(accepted(reply)) << reply.Status << " " << reply.PostedError << reply.Error;
        for (const auto& number : f.numbers) {
            EXPECT_EQ(number.second, attribute(savedTag(f.form.Element), number.first)) << number.first;
        }
    }
    // The log level, which no form shows, is written unsigned too.
    EXPECT_EQ("4294967295", attribute(savedTag("Configuration"), "LogLevel"));
    COLlocker lock(KOVAconfigurationLock());
    EXPECT_EQ(4294967295u, Service->configuration().logLevel());
}

} // namespace
