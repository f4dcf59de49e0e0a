// KOVAformReceiverThreadsTest.cpp - the receiver route form drawn and posted through the page
// handler over a service in a temporary installation tree, its delivery threads running: what
// each request changes in the routes, the saved Configuration.xml, the receiver's CPA files and
// the commands given to KOVA MS (its stand-ins' call log).
#include "COLerror.h"
#include "KOVAformReceiverRenderer.h"
#include "KOVAformServiceTestSupport.h"
#include "KOVAreceiverService.h"
#include "ReceiverConfigurationFiles.h"
#include "TestLoopback.h"
#include "TestPlatformRoot.h"
#include "TestPythonPeer.h"

#include <filesystem>
#include <map>
#include <string>

namespace {

// The name goes into the attribute as given, with no escaping, so callers pass names that are
// already valid XML text. The port becomes the client's HostPort.
std::string clientElement(const std::string& name, uint16_t port) {
    return "    <Client Name=\"" + name + "\" PollTime=\"20\" HostAddress=\"127.0.0.1\" HostPort=\"" +
           std::to_string(port) +
           "\" ConnectionTimeOut=\"2000\" AckTimeOut=\"2000\" RetryCount=\"0\">\n"
           "      <AckVerification TRE:PolymorphicType=\"AckEngineNoQsd\" VerificationMode=\"0\"/>\n"
           "    </Client>\n";
}

// The receiver's directories below "receiver/", the routes "LabIn" (delivered by "Lab") and
// "WardIn" (by "Idle"), and the clients given.
std::string seed(const std::string& clients) {
    // Both routes are written whatever clients are given. With an empty list they still name "Lab"
    // and "Idle", which is how a test gets routes without a single client.
    return "<Configuration LogLevel=\"3\">\n"
           "  <KovaMs>\n"
           "    <Receiver LogDirectory=\"receiver/logs/\" IncomingDirectory=\"receiver/incoming/\" "
           "CpaDirectory=\"receiver/CPA/\" SigningCertsDirectory=\"receiver/signingcerts/\" "
           "MyPartyId=\"receiver\" MyDomain=\"localhost\" MyPort=\"8080\">\n"
           "      <ReceiverRoute CpaName=\"LabIn\" SenderPartyId=\"lab\" SenderDomain=\"lab.example\" "
           "SenderPort=\"8081\" Client=\"Lab\"/>\n"
           "      <ReceiverRoute CpaName=\"WardIn\" SenderPartyId=\"ward\" SenderDomain=\"ward.example\" "
           "SenderPort=\"8082\" Client=\"Idle\"/>\n"
           "    </Receiver>\n"
           "  </KovaMs>\n"
           "  <ClientList>\n" +
           clients +
           "  </ClientList>\n"
           "</Configuration>\n";
}

// The order fixes the option list the form tests look at: "Lab" first, "Idle" second. "Idle" keeps
// port 1; a test that needs real deliveries passes its peer's port for "Lab".
std::string twoClients(uint16_t labPort = 1) {
    return clientElement("Lab", labPort) + clientElement("Idle", 1);
}

// A test calls start() with a seed first, since the other helpers work on the loaded service and
// its directories. installReceiver() is an extra step for a test that expects commands. Requests
// then go through request(), and their effect is read from the routes in memory, the saved
// configuration, the CPA file names and the call log.
class KOVAformReceiverThreads : public KOVAformServiceTest {
protected:
    // The uninstall reaches the receiver through Service, so it has to come before the base
    // class's TearDown. The threads are stopped ahead of it. Service is tested first because a
    // SetUp or load that failed may have left none.
    void TearDown() override {
        if (Service && Installed) {
            stopThreads();
            receiverService().receiverUninstall();
        }
        KOVAformServiceTest::TearDown();
    }

    /// The service over the configuration, its CPA files written as a start writes them, its
    /// delivery threads running; a session with the token.
    void start(const std::string& configuration) {
        // Made before the service loads and its threads start; the delivery test later writes its
        // message files straight into this directory.
        std::filesystem::create_directories(Tree / "receiver/incoming");
        loadService(configuration);
        // Gives the tests their baseline, LabIn.xml and WardIn.xml. It also has to precede
        // cpaFiles(), whose directory iterator throws when receiver/CPA does not exist.
        receiverService().receiverWriteCpaFiles();
        // From here on the delivery threads run beside the test, so code that reads the
        // configuration directly takes the configuration lock, as installReceiver() does.
        Service->clientManager().startAll();
        openSession();
    }

    KOVAreceiverService& receiverService() { return Service->kovaMsController().receiver(); }

    /// Installs the receiver's service, whose stand-in listens on a free port once started, and
    /// forgets the calls that took.
    void installReceiver() {
        // Set before the install rather than after it, so that TearDown also uninstalls when one
        // of the steps below throws halfway.
        Installed = true;
        receiverService().receiverInstall((Tree / "jdk1.4").c_str());
        {
            // The configuration is shared with the running threads, so it is read under the lock.
            // The inner block releases the lock before the port is changed.
            COLlocker lock(KOVAconfigurationLock());
            receiverWriteConfigFile(Service->configuration().kovaMs().receiver());
        }
        uint16_t port = 0;
        ::close(listenLocal(&port));
        // 8080 is the MyPort of seed(), so the two must be changed together.
        receiverService().changePort(8080, port);
        // Without this the install's own commands would stand in front of those a test compares,
        // and the restart test compares the whole log.
        forgetCalls();
    }

    /// Renders editReceiverRoute.html for the query and the posted values (with the session's
    /// token unless withToken is false); the body, or "failed: " and the error it threw.
    std::string request(const Values& query, const Values& post = Values(), bool withToken = true,
                        const std::string& page = "editReceiverRoute.html") {
        return renderPage(page, query, post, withToken);
    }

    /// A complete add or change, delivered by "Idle".
    static Values fields(const std::string& name) {
        // Valid as it stands once the clients include "Idle". Tests lay their changes over it with
        // with(), so a refusal comes from the fields a case changes and not from a forgotten one.
        return {{"Submit", "Save"},          {"CpaName", name},
                {"SenderPartyId", "clinic"}, {"SenderDomain", "clinic.example"},
                {"SenderPort", "9090"},      {"Decryptor", "Idle"}};
    }

    /// The names of the CPA files, in name order.
    std::string cpaFiles() const {
        // Directory iteration has no set order; the map's keys sort the names, so a result such as
        // "Clinic.xml LabIn.xml WardIn.xml" can be compared as one string. An empty directory
        // gives an empty string.
        std::map<std::string, bool> names;
        for (const auto& entry : std::filesystem::directory_iterator(Tree / "receiver/CPA")) {
            names[entry.path().filename().string()] = true;
        }
        std::string text;
        for (const auto& name : names) {
            text += (text.empty() ? "" : " ") + name.first;
        }
        return text;
    }

    /// Everything a refused request must leave as it was.
    std::string state() { return saved() + "\n" + receiverRoutes() + "\n" + cpaFiles() + "\n" + calls(); }

    // As a member it is built before SetUp and destroyed after TearDown, so it is still there
    // while the receiver is uninstalled.
    TestPlatformRoot Platform;
    // Set by installReceiver() and read by TearDown, which leaves the uninstall out for tests that
    // never installed the receiver.
    bool Installed = false;
};

// The request is answered by a redirect with an empty body, so the message has to travel in the
// session for the dashboard to show.
TEST_F(KOVAformReceiverThreads, WithoutAClientTheAddFormSendsTheMessageToTheDashboard) {
    start(seed(""));
    EXPECT_EQ("", request({{"Action", "Add"}}));
    EXPECT_TRUE(redirected());
    EXPECT_EQ("A Decryptor must be added before adding a Receiver Route.", sessionError());
    EXPECT_EQ("LabIn=Lab WardIn=Idle", receiverRoutes());
}

// Covers the three sources of the field values in turn: the stored route, nothing at all, and the
// values just posted.
TEST_F(KOVAformReceiverThreads, TheFormShowsTheRouteThePostedValuesOrEmptyFieldsAndTheClients) {
    start(seed(twoClients()));
    // Index counts from 1, so "2" is "WardIn", delivered by "Idle".
    const std::string change = request({{"Action", "Modify"}, {"Index", "2"}});
    EXPECT_TRUE(contains(change, "<td class=header>Receiver route</td>")) << change;
    EXPECT_TRUE(contains(change, "<a href=\"dashboard.html?tabMode=0\"><img src=\"images/x.gif\"")) << change;
    EXPECT_TRUE(contains(change, "<form id=\"receiverRoute\" method=\"post\">")) << change;
    // A form without an action posts back to the address it was loaded from, query included, which
    // keeps Action and Index for the save.
    EXPECT_FALSE(contains(change, "action=")) << change;
    EXPECT_TRUE(contains(change, "type=\"hidden\" name=\"FormToken\" value=\"" + std::string(Token)))
        << change;
    EXPECT_FALSE(contains(change, "class=\"message\"")) << change;
    for (const auto& shown : Values{{"CpaName", "WardIn"},
                                    {"SenderPartyId", "ward"},
                                    {"SenderDomain", "ward.example"},
                                    {"SenderPort", "8082"}}) {
        EXPECT_TRUE(
            contains(change, "name=\"" + shown.first + "\" size=\"40\" value=\"" + shown.second + "\""))
            << shown.first << "\n"
            << change;
    }
    EXPECT_TRUE(contains(change, "<option value=\"Lab\">Lab</option>") &&
                contains(change, "<option value=\"Idle\" selected>Idle</option>"))
        << change;

    const std::string add = request({{"Action", "Add"}});
    EXPECT_TRUE(contains(add, "name=\"CpaName\" size=\"40\" value=\"\"")) << add;
    EXPECT_TRUE(contains(add, "name=\"SenderPort\" size=\"40\" value=\"\"")) << add;
    // Neither option is marked as selected, so a browser starts with the first one.
    EXPECT_TRUE(contains(add, "<option value=\"Lab\">Lab</option>") &&
                contains(add, "<option value=\"Idle\">Idle</option>"))
        << add;

    // Back with its messages, the form shows what was posted, as text.
    const std::string body = request({{"Action", "Modify"}, {"Index", "2"}},
                                     with(fields("New & Co"), {{"SenderPort", "12a"}, {"Decryptor", "Lab"}}));
    // The port is the one complaint: "New & Co" passes the name check, as an ampersand is not
    // among the refused characters.
    EXPECT_EQ("<b>Sender Port</b>: Invalid integer.", postedError());
    EXPECT_TRUE(contains(body, "<p class=\"message\"><b>Sender Port</b>: Invalid integer.</p>")) << body;
    EXPECT_TRUE(contains(body, "name=\"CpaName\" size=\"40\" value=\"New &amp; Co\"")) << body;
    EXPECT_TRUE(contains(body, "name=\"SenderPort\" size=\"40\" value=\"12a\"")) << body;
    // The posted choice "Lab" wins over the stored "Idle" of the route being changed.
    EXPECT_TRUE(contains(body, "<option value=\"Lab\" selected>Lab</option>") &&
                contains(body, "<option value=\"Idle\">Idle</option>"))
        << body;
}

// The state is taken once before the cases and compared once after them, so a change made by one
// of the refused requests would still show at the end.
TEST_F(KOVAformReceiverThreads, AFailedCheckShowsItsMessagesAndChangesNothing) {
    start(seed(twoClients()));
    const std::string before = state();
    // The message is HTML, hence the escaped quote and angle brackets in the list of characters.
    const std::string nameCheck =
        "is not a valid name. It cannot contain any of the following characters: \\ / : "
        "* ? &quot; &lt; &gt; | .";
    // Each case gives a label, the fields changed and the exact message. Messages follow the order
    // of the fields, joined by <br>. The bounds are tried just outside: 129 bytes against 128,
    // ports 0 and 65536 against 1 to 65535. 4294967296 is 2 to the power 32, too big for a 32-bit
    // integer, so it is reported as no valid integer rather than as out of range.
    const std::vector<FormCheckCase> cases = {
        {"every field empty",
         {{"CpaName", ""},
          {"SenderPartyId", ""},
          {"SenderDomain", ""},
          {"SenderPort", ""},
          {"Decryptor", ""}},
         "<b>Name</b>: Required field has no value.<br><b>Sender Party ID</b>: Required field has no "
         "value.<br><b>Sender Domain</b>: Required field has no value.<br><b>Sender Port</b>: Required field "
         "has no value.<br><b>Decryptor</b>: The Decryptor \"\" does not exist."},
        {"a full stop, and the other fields still checked",
         {{"CpaName", "a.b"}, {"SenderDomain", ""}},
         "<b>Name</b>: The name &quot;a.b&quot; " + nameCheck +
             "<br><b>Sender Domain</b>: Required field has no value."},
        {"a slash", {{"CpaName", "in/out"}}, "<b>Name</b>: The name &quot;in/out&quot; " + nameCheck},
        {"markup in the name, quoted escaped",
         {{"CpaName", "x<y"}},
         "<b>Name</b>: The name &quot;x&lt;y&quot; " + nameCheck},
        {"a taken name",
         {{"CpaName", "LabIn"}},
         "<b>Name</b>: The name &quot;LabIn&quot; is not a unique name."},
        {"a control byte in the name",
         {{"CpaName", "a\x01"}},
         "<b>Name</b>: The value must not contain control characters."},
        {"a name too long",
         {{"CpaName", std::string(129, 'n')}},
         "<b>Name</b>: The value must be at most 128 bytes long."},
        {"control bytes in the party and the domain",
         {{"SenderPartyId", "p\tq"}, {"SenderDomain", "host\n"}},
         "<b>Sender Party ID</b>: The value must not contain control characters.<br><b>Sender Domain</b>: "
         "The value must not contain control characters."},
        {"a port with a letter", {{"SenderPort", "12a"}}, "<b>Sender Port</b>: Invalid integer."},
        {"port 0", {{"SenderPort", "0"}}, "<b>Sender Port</b>: The port must be from 1 to 65535."},
        {"a port too large",
         {{"SenderPort", "65536"}},
         "<b>Sender Port</b>: The port must be from 1 to 65535."},
        {"a port past 32 bits", {{"SenderPort", "4294967296"}}, "<b>Sender Port</b>: Invalid integer."},
        {"a Decryptor that names no client, quoted escaped",
         {{"Decryptor", "<i>Ghost</i>&"}},
         "<b>Decryptor</b>: The Decryptor \"&lt;i&gt;Ghost&lt;/i&gt;&amp;\" does not exist."},
        {"a control byte in the Decryptor",
         {{"Decryptor", "Idle\x7f"}},
         "<b>Decryptor</b>: The value must not contain control characters."},
        {"a Decryptor differing in case",
         {{"Decryptor", "idle"}},
         "<b>Decryptor</b>: The Decryptor \"idle\" does not exist."},
    };
    // The lambda lays a case's changes over a complete post for "New", a name no route has, so
    // that the name is accepted unless the case changes it.
    expectRefused(cases, "2", [&](const Values& query, const Values& changes) {
        request(query, with(fields("New"), changes));
    });
    // A route keeps its own name in a change.
    request({{"Action", "Modify"}, {"Index", "1"}}, with(fields("LabIn"), {{"SenderPort", ""}}));
    // The empty port makes the request fail on purpose. That its message stands alone shows
    // "LabIn" was not called a duplicate of itself, and the stored route stays as it was for the
    // comparison below.
    EXPECT_EQ("<b>Sender Port</b>: Required field has no value.", postedError());
    EXPECT_EQ(before, state());
}

TEST_F(KOVAformReceiverThreads, AnAddListsTheRouteWritesItsCpaFileAndRunsNoCommand) {
    start(seed(twoClients()));
    EXPECT_EQ("LabIn.xml WardIn.xml", cpaFiles());
    EXPECT_EQ("", request({{"Action", "Add"}}, fields("Clinic")));
    ASSERT_TRUE(redirected()) << postedError();
    // A new route goes to the end of the list, so the indexes of the existing ones do not move.
    EXPECT_EQ("LabIn=Lab WardIn=Idle Clinic=Idle", receiverRoutes());
    EXPECT_TRUE(contains(saved(), "<ReceiverRoute CpaName=\"Clinic\" SenderPartyId=\"clinic\" "
                                  "SenderDomain=\"clinic.example\" SenderPort=\"9090\" Client=\"Idle\""))
        << saved();
    EXPECT_EQ("Clinic.xml LabIn.xml WardIn.xml", cpaFiles());
    const std::string cpa = Tree.read("receiver/CPA/Clinic.xml");
    EXPECT_TRUE(contains(cpa, "<tp:PartyId tp:type=\"DUNS\">clinic</tp:PartyId>")) << cpa;
    EXPECT_TRUE(contains(cpa, "clinic.example:9090")) << cpa;
    // The receiver's own party comes from MyPartyId in the configuration, not from the form.
    EXPECT_TRUE(contains(cpa, "<tp:PartyId tp:type=\"DUNS\">receiver</tp:PartyId>")) << cpa;
    EXPECT_EQ("", calls());
}

// The two refused attempts come first and must leave the state whole; the same delete with the
// token then succeeds, so the token is what made the difference.
TEST_F(KOVAformReceiverThreads, OnlyThePostedTokenDeletesAndTheDeleteRemovesTheCpaFileWithNoCommand) {
    start(seed(twoClients()));
    const std::string before = state();
    // A link or an image of another page: a GET.
    EXPECT_EQ("", request({{"Action", "Delete"}, {"Index", "1"}}));
    EXPECT_TRUE(redirected());
    EXPECT_EQ(KOVAformRenderer::ExpiredText, sessionError());
    // A form of another page: a POST without the token.
    request({{"Action", "Delete"}, {"Index", "1"}}, {{"Submit", "Delete"}}, false);
    EXPECT_TRUE(redirected());
    EXPECT_EQ(before, state());

    // The dashboard's Delete button posts the token.
    Web.setSessionValue(Session, "ErrorMessage", "");
    // The refused attempts left their message in the session. It is cleared here, or the check for
    // an empty message after the real delete would find the old text.
    request({{"Action", "Delete"}, {"Index", "1"}}, {{"Delete", ""}});
    EXPECT_TRUE(redirected());
    EXPECT_EQ("", sessionError());
    EXPECT_EQ("WardIn=Idle", receiverRoutes());
    EXPECT_FALSE(contains(saved(), "LabIn"));
    EXPECT_EQ("WardIn.xml", cpaFiles());
    EXPECT_EQ("", calls());
    // Any route can go, the last one too.
    request({{"Action", "Delete"}, {"Index", "1"}}, {{"Delete", ""}});
    // The same index was used twice: after the first delete "WardIn" had moved up to 1.
    EXPECT_EQ("", receiverRoutes());
    EXPECT_EQ("", cpaFiles());
    EXPECT_FALSE(contains(saved(), "<ReceiverRoute"));
}

TEST_F(KOVAformReceiverThreads, AnIndexPastTheListFailsBeforeAnythingChanges) {
    start(seed(twoClients()));
    const std::string before = state();
    // With two routes, "3" is the first index past the end. "-1" lies before the start, and
    // "99999999999" does not fit in 32 bits.
    for (const char* index : {"3", "-1", "99999999999"}) {
        SCOPED_TRACE(index);
        // rfind with position 0 looks at the start of the text alone, so 0 means that the result
        // begins with "failed: ".
        EXPECT_EQ(0u,
                  request({{"Action", "Modify"}, {"Index", index}}, fields("Other")).rfind("failed: ", 0));
        EXPECT_EQ(0u,
                  request({{"Action", "Delete"}, {"Index", index}}, {{"Delete", ""}}).rfind("failed: ", 0));
    }
    // The form itself refuses it too, where no page data looked the entry up first.
    Tree.write("web/bareReceiverRoute.html",
               "<?renderer=\"KOVAformReceiverRenderer\" rendererInfo=\"receiverRouteForm.tsl\"?>");
    for (const char* action : {"Modify", "Delete"}) {
        EXPECT_EQ(
            0u, request({{"Action", action}, {"Index", "3"}}, fields("Other"), true, "bareReceiverRoute.html")
                    .rfind("failed: Failed  precondition", 0))
            << action;
    }
    EXPECT_EQ(before, state());
}

// The order of an add shows in what is left behind: the route is listed in memory, then the CPA
// files are written, then the configuration is saved. A failure in the second step keeps the third
// from happening.
TEST_F(KOVAformReceiverThreads, AFailedRewriteLeavesTheChangeInMemoryUnsaved) {
    start(seed(twoClients()));
    // Takes saved() and not state(), because the routes in memory are expected to change and
    // cpaFiles() would throw once its directory is a plain file.
    const std::string before = saved();
    // A file stands where the CPA directory was.
    std::filesystem::remove_all(Tree / "receiver/CPA");
    Tree.write("receiver/CPA", "");
    EXPECT_EQ(0u, request({{"Action", "Add"}}, fields("Clinic")).rfind("failed: ", 0));
    EXPECT_EQ("LabIn=Lab WardIn=Idle Clinic=Idle", receiverRoutes());
    EXPECT_EQ(before, saved());
    EXPECT_EQ("", calls());
}

TEST_F(KOVAformReceiverThreads, AChangeRestartsTheReceiverAndFilesUnderTheOldNameWaitForARouteOfThatName) {
    PythonPeer peer({KOVA_MLLP_RECEIVER, "AA"});
    // The peer's first line is its port. It has to be running before start(), since the port goes
    // into the configuration as that of "Lab".
    const std::string port = peer.line();
    // Stops the test here when the peer gave no port; std::stoi would throw on the empty string.
    ASSERT_FALSE(port.empty());
    start(seed(twoClients(static_cast<uint16_t>(std::stoi(port)))));
    // Turns an install error into a failure that carries its description. FAIL leaves the test,
    // and TearDown still uninstalls what was begun.
    try {
        installReceiver();
    } catch (const COLerror& error) {
        FAIL() << error.Description();
    }

    // A message of the route, already in the incoming directory, made two seconds ago so that a
    // delivery thread takes it at once.
    auto incoming = [&](const std::string& name, const std::string& controlId) {
        // The part of the file name before the dot is the route's name: "LabIn.first" belongs to
        // "LabIn".
        return writeIncoming("receiver/incoming/" + name, controlId);
    };

    // Renames "LabIn" to "LabNew" and keeps "Lab" as its client, so messages of the new name reach
    // the peer.
    EXPECT_EQ("", request({{"Action", "Modify"}, {"Index", "1"}},
                          with(fields("LabNew"), {{"SenderPort", "8181"}, {"Decryptor", "Lab"}})));
    ASSERT_TRUE(redirected()) << postedError();
    EXPECT_EQ("LabNew=Lab WardIn=Idle", receiverRoutes());
    // The rename also removed LabIn.xml; the old name leaves no CPA file behind.
    EXPECT_EQ("LabNew.xml WardIn.xml", cpaFiles());
    EXPECT_TRUE(contains(Tree.read("receiver/CPA/LabNew.xml"), "clinic.example:8181"));
    EXPECT_TRUE(contains(saved(), "<ReceiverRoute CpaName=\"LabNew\" SenderPartyId=\"clinic\" "
                                  "SenderDomain=\"clinic.example\" SenderPort=\"8181\" Client=\"Lab\""))
        << saved();
    // This is the entire log since installReceiver() cleared it: one stop, one start, and the tool
    // run by the started service with its Tomcat directory.
    EXPECT_EQ("net\tstop\tJakarta Tomcat\nnet\tstart\tJakarta Tomcat\nkovams-tool\tservice\treceiver\t" +
                  (Tree / "tomcat4.0.4") + "\n",
              calls());

    // A file under the old name waits while a file of the new name is delivered.
    const std::string old = incoming("LabIn.first", "OLD1");
    const std::string renamed = incoming("LabNew.second", "NEW1");
    // The old file was written first, yet NEW1 is the first message the peer reports, so the old
    // one is being passed over and not just waiting its turn.
    EXPECT_EQ("received NEW1", peer.line());
    // A delivery thread removes the file in its own time after the peer has reported the message,
    // so the test waits for it instead of checking once.
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(renamed); }));
    EXPECT_TRUE(std::filesystem::exists(old));
    // A route of the old name takes it.
    EXPECT_EQ("", request({{"Action", "Add"}}, with(fields("LabIn"), {{"Decryptor", "Lab"}})));
    ASSERT_TRUE(redirected()) << postedError();
    // The waiting file is delivered after the add alone; the test neither writes it again nor
    // restarts the threads.
    EXPECT_EQ("received OLD1", peer.line());
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(old); }));
}

} // namespace
