// KOVAformNamesThreadsTest.cpp - the names of servers, clients and routes on their forms, over a
// service whose clients run: a blank name, or one that begins or ends with a space, is refused
// on every form that names an entry, for an add and for a change of an entry stored so, and
// nothing is saved; and the change page of an entry that does not exist fails naming the index.
#include "KOVAformServiceTestSupport.h"

#include <string>
#include <vector>

namespace {

// One entry of each kind, each stored under a name that the forms now refuse, and a sender
// route "Local" that the server's form can name (and "Local " is refused beside).
std::string seed(uint16_t serverPort) {
    return "<Configuration LogLevel=\"3\">\n"
           "  <KovaMs>\n"
           "    <Sender>\n"
           "      <SenderRoute CpaName=\" Local\" ReceiverPartyId=\"lab\" ReceiverDomain=\"lab.example\" "
           "ReceiverPort=\"8080\"/>\n"
           "      <SenderRoute CpaName=\"Local\" ReceiverPartyId=\"lab\" ReceiverDomain=\"lab.example\" "
           "ReceiverPort=\"8080\"/>\n"
           "    </Sender>\n"
           "    <Receiver IncomingDirectory=\"incoming\">\n"
           "      <ReceiverRoute CpaName=\" In\" Client=\"Lab \"/>\n"
           "    </Receiver>\n"
           "  </KovaMs>\n"
           "  <ClientList>\n"
           "    <Client Name=\"Lab \" PollTime=\"20\" HostAddress=\"127.0.0.1\" HostPort=\"1\" "
           "ConnectionTimeOut=\"2000\" AckTimeOut=\"2000\" RetryCount=\"0\">\n"
           "      <AckVerification TRE:PolymorphicType=\"AckEngineNoQsd\" VerificationMode=\"0\"/>\n"
           "    </Client>\n"
           "  </ClientList>\n"
           "  <ServerList>\n"
           "    <Server Name=\"   \" Port=\"" +
           std::to_string(serverPort) +
           "\" Route=\"Local\">\n"
           "      <AckGeneration TRE:PolymorphicType=\"AckEngineNoQsd\"/>\n"
           "    </Server>\n"
           "  </ServerList>\n"
           "</Configuration>\n";
}

// A form that names its entries: its page, the posted name's field, the stored entry's name and a
// valid set of the other fields.
struct Form {
    const char* Page;
    const char* NameField;
    const char* StoredName;
    KOVAvalues Fields;
};

class KOVAformNamesThreads : public KOVAformServiceTest {
protected:
    void SetUp() override {
        KOVAformServiceTest::SetUp();
        Tree.makeDir("incoming");
        loadService(seed(freeLocalPort()));
        openSession();
        Service->clientManager().startAll();
    }

    std::vector<Form> forms() const {
        return {
            {"editEncryptor.html",
             "Name",
             "   ",
             {{"Port", std::to_string(freeLocalPort())},
              {"Route", "Local"},
              {"UseQsdFile", "AckEngineNoQsd"},
              {"GenerationQsdFile", ""}}},
            {"editDecryptor.html", "Name", "Lab ", clientFields()},
            {"editSenderRoute.html",
             "CpaName",
             " Local",
             {{"ReceiverPartyId", "lab"}, {"ReceiverHostAddress", "lab.example"}, {"ReceiverPort", "8080"}}},
            {"editReceiverRoute.html",
             "CpaName",
             " In",
             {{"SenderPartyId", "clinic"},
              {"SenderDomain", "clinic.example"},
              {"SenderPort", "9090"},
              {"Decryptor", "Lab "}}},
        };
    }

    /// Submits the form's fields with the name, as an add or as a change of the first entry.
    FormReply submit(const Form& form, const std::string& name, bool add) {
        const Values query = add ? Values{{"Action", "Add"}} : Values{{"Action", "Modify"}, {"Index", "1"}};
        return requestPage(form.Page, query, submitted(form.Fields, {{form.NameField, name}}));
    }
};

TEST_F(KOVAformNamesThreads, BlankNamesAndNamesWithOuterSpacesAreRefusedAndNothingIsSaved) {
    const std::string required = "<b>Name</b>: Required field has no value.";
    const std::string spaced = "<b>Name</b>: The name may not begin or end with a space.";
    const struct {
        const char* name;
        const std::string& message;
    } cases[] = {
        {"", required},       {" ", required},    {"    ", required}, {" Ward", spaced}, {"Ward ", spaced},
        {"  Ward  ", spaced}, {"Local ", spaced}, {" Lab ", spaced},  {"In ", spaced},
    };
    const std::string before = Tree.read("Configuration.xml");
    for (const Form& form : forms()) {
        for (const auto& c : cases) {
            for (const bool add : {true, false}) {
                SCOPED_TRACE(std::string(form.Page) + (add ? " add" : " change") + " of \"" + c.name + "\"");
                const FormReply reply = submit(form, c.name, add);
                EXPECT_EQ(reply.Status, 200);
                EXPECT_EQ(reply.PostedError, c.message);
            }
        }
    }
    EXPECT_EQ(Tree.read("Configuration.xml"), before);
}

TEST_F(KOVAformNamesThreads, AStoredNameWithSpacesLoadsAndItsUnchangedFormIsRefused) {
    const std::string before = Tree.read("Configuration.xml");
    for (const Form& form : forms()) {
        SCOPED_TRACE(form.Page);
        // The change's page shows the stored name as it is.
        const FormReply page = requestPage(form.Page, {{"Action", "Modify"}, {"Index", "1"}}, {});
        EXPECT_EQ(page.Status, 200) << page.Error;
        EXPECT_NE(page.Body.find("value=\"" + std::string(form.StoredName) + "\""), std::string::npos);

        const FormReply unchanged = submit(form, form.StoredName, false);
        EXPECT_EQ(unchanged.Status, 200);
        EXPECT_EQ(unchanged.PostedError,
                  std::string(form.StoredName).find_first_not_of(' ') == std::string::npos
                      ? "<b>Name</b>: Required field has no value."
                      : "<b>Name</b>: The name may not begin or end with a space.");
    }
    EXPECT_EQ(Tree.read("Configuration.xml"), before);
}

TEST_F(KOVAformNamesThreads, SpacesWithinANamePassTheNameCheck) {
    // The other fields are left out: the name's own check is all that is asked of the answer.
    for (const Form& form : forms()) {
        SCOPED_TRACE(form.Page);
        const FormReply reply =
            requestPage(form.Page, {{"Action", "Add"}},
                        {{form.NameField, "Ward  Two"}, {"Submit", "Save"}, {"FormToken", Token}});
        EXPECT_EQ(reply.Status, 200);
        EXPECT_NE(reply.PostedError, "");
        EXPECT_EQ(reply.PostedError.find("<b>Name</b>"), std::string::npos) << reply.PostedError;
    }
}

TEST_F(KOVAformNamesThreads, TheChangePageOfAMissingEntryFailsNamingTheIndexAsGiven) {
    for (const Form& form : forms()) {
        for (const char* index : {"99", "abc", "-1", "0"}) {
            SCOPED_TRACE(std::string(form.Page) + " Index=" + index);
            for (const Values& post : {Values{}, Values{{"Submit", "Save"}, {"FormToken", Token}}}) {
                const FormReply reply =
                    requestPage(form.Page, {{"Action", "Modify"}, {"Index", index}}, post);
                EXPECT_EQ(reply.Status, 500);
                EXPECT_NE(reply.Error.find("There is no entry at index " + std::string(index) + "."),
                          std::string::npos)
                    << reply.Error;
                EXPECT_EQ(reply.Error.find("pType"), std::string::npos) << reply.Error;
            }
        }
    }
}

} // namespace
