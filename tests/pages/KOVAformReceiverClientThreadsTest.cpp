// KOVAformReceiverClientThreadsTest.cpp - the receiver route form's choice of client over the web
// server on the loopback, as a browser uses it: a client whose stored name holds a line break (a
// hand-edited Configuration.xml: the forms refuse one) is offered by the list, posted back with
// CR LF, and the route is saved with the client's stored name.
#include "KOVAformServiceTestSupport.h"
#include "KOVAhttpFormSupport.h"
#include "KOVAreceiverService.h"
#include "TestPlatformRoot.h"

#include <string>
#include <vector>

namespace {

// A client as Configuration.xml holds it, its name given as the XML text of the attribute.
std::string clientElement(const std::string& xmlName) {
    return "    <Client Name=\"" + xmlName +
           "\" PollTime=\"20\" HostAddress=\"127.0.0.1\" HostPort=\"1\" ConnectionTimeOut=\"2000\" "
           "AckTimeOut=\"2000\" RetryCount=\"0\">\n"
           "      <AckVerification TRE:PolymorphicType=\"AckEngineNoQsd\" VerificationMode=\"0\"/>\n"
           "    </Client>\n";
}

// A client's stored name, and the "Decryptor" that the route form's post carries for it.
struct ClientCase {
    const char* What;
    std::string Stored;
    std::string Posted;
    // Empty: saved with the stored name; else the form's message.
    std::string Refusal;
};

const std::vector<ClientCase>& clientCases() {
    static const std::vector<ClientCase> cases = {
        // A browser posts every line break of an option's value as CR LF.
        {"LF posted as CR LF", "Lab\nLF", "Lab\r\nLF", ""},
        {"CR posted as CR LF", "Lab\rCR", "Lab\r\nCR", ""},
        {"CR LF posted as CR LF", "Lab\r\nCRLF", "Lab\r\nCRLF", ""},
        // A name without the line break is another name.
        {"LF posted without it", "Lab\nLF", "LabLF",
         "<b>Decryptor</b>: The Decryptor \"LabLF\" does not exist."},
        // A line break that names no client is still a control character.
        {"two line breaks", "Lab\nLF", "Lab\r\n\r\nLF",
         "<b>Decryptor</b>: The value must not contain control characters."},
    };
    return cases;
}

// The stored names as Configuration.xml's attributes carry them.
const char* const StoredXmlNames[] = {"Lab&#10;LF", "Lab&#13;CR", "Lab&#13;&#10;CRLF"};

class KOVAformReceiverClientLineBreaksThreads : public KOVAformServiceTest {
protected:
    /// The service over the three clients and the route "LabIn" of the first, the receiver's CPA
    /// files written; the web server on a free loopback port with the session.
    void SetUp() override {
        KOVAformServiceTest::SetUp();
        std::string clients;
        for (const char* name : StoredXmlNames) {
            clients += clientElement(name);
        }
        std::filesystem::create_directories(Tree / "receiver/incoming");
        loadService(
            "<Configuration LogLevel=\"3\">\n"
            "  <KovaMs>\n"
            "    <Receiver LogDirectory=\"receiver/logs/\" IncomingDirectory=\"receiver/incoming/\" "
            "CpaDirectory=\"receiver/CPA/\" SigningCertsDirectory=\"receiver/signingcerts/\" "
            "MyPartyId=\"receiver\" MyDomain=\"localhost\" MyPort=\"8080\">\n"
            "      <ReceiverRoute CpaName=\"LabIn\" SenderPartyId=\"lab\" SenderDomain=\"lab.example\" "
            "SenderPort=\"8081\" Client=\"Lab&#10;LF\"/>\n"
            "    </Receiver>\n"
            "  </KovaMs>\n"
            "  <ClientList>\n" +
            clients +
            "  </ClientList>\n"
            "</Configuration>\n");
        Service->kovaMsController().receiver().receiverWriteCpaFiles();
        Port = listenOnLoopback();
    }

    KOVAhttpReply get(const std::string& target) { return httpRequest(Port, "GET", target, Session); }

    /// The Save form of the add page.
    KOVAhtmlForm addForm() {
        const KOVAhttpReply page = get(AddPage);
        EXPECT_EQ(200, page.Status) << page.Body;
        for (const KOVAhtmlForm& form : htmlForms(page.Body)) {
            if (form.field("Submit") == "Save") {
                return form;
            }
        }
        ADD_FAILURE() << "no form on " << AddPage << ": " << page.Body;
        return {};
    }

    /// The Client of the saved route of that name, its references undone; "(none)" without one.
    std::string savedClient(const std::string& route) const {
        for (const std::string& tag : savedTags("ReceiverRoute")) {
            if (attribute(tag, "CpaName") == route) {
                return htmlText(attribute(tag, "Client"));
            }
        }
        return "(none)";
    }

    const std::string AddPage = "editReceiverRoute.html?Action=Add";
    /// KOVA MS's services are the platform's, in a directory of the test's own.
    TestPlatformRoot Platform;
    uint16_t Port = 0;
};

// The post named the client with CR LF, which the form judged as a value of its own: "The value
// must not contain control characters." under Decryptor, a field the user had not touched.
TEST_F(KOVAformReceiverClientLineBreaksThreads, AClientWhoseNameHoldsALineBreakIsSavedUnderItsStoredName) {
    // The list offers the stored names, the first chosen.
    const KOVAhtmlForm offered = addForm();
    EXPECT_EQ("Lab\nLF", offered.field("Decryptor"));

    for (size_t row = 0; row < clientCases().size(); ++row) {
        const ClientCase& test = clientCases()[row];
        SCOPED_TRACE(test.What);
        const std::string route = "Route" + std::to_string(row + 1);
        KOVAhtmlForm form = addForm();
        form.set("CpaName", route);
        form.set("SenderPartyId", "clinic");
        form.set("SenderDomain", "clinic.example");
        form.set("SenderPort", "9090");
        form.set("Decryptor", test.Posted);
        const std::string before = saved();
        const KOVAhttpReply reply = httpRequest(Port, "POST", AddPage, Session, formEncoded(form.Fields));
        if (test.Refusal.empty()) {
            EXPECT_EQ(302, reply.Status) << reply.Body;
            EXPECT_EQ(ReturnUrl, reply.Location);
            EXPECT_EQ(test.Stored, savedClient(route));
            // The route in memory, which the delivery threads read, names the client the same way.
            EXPECT_NE(std::string::npos, receiverRoutes().find(route + "=" + test.Stored))
                << receiverRoutes();
        } else {
            EXPECT_EQ(200, reply.Status);
            EXPECT_NE(std::string::npos, reply.Body.find("<p class=\"message\">" + test.Refusal + "</p>"))
                << reply.Body;
            EXPECT_EQ(before, saved());
        }
    }
}

} // namespace
