// KOVAformEncryptorThreadsTest.cpp - the server form drawn and posted through the page handler
// over a service in a temporary installation tree, its LLP servers listening on the network
// thread: what each request changes in the listeners and in the saved Configuration.xml.
#include "AckEngineNoQsd.h"
#include "COLerror.h"
#include "KOVAformEncryptorRenderer.h"
#include "KOVAformServiceTestSupport.h"
#include "KOVAserverListener.h"
#include "SenderConfiguration.h"
#include "TestLoopback.h"

#include <string>
#include <vector>

namespace {

// Sender routes "Local" and "Second", LDAP retrieval on; the servers are added by the test.
std::string seed(const std::string& routes, const std::string& servers) {
    // The routes and servers are spliced in as ready XML, so a test controls how many there are:
    // two empty strings give a sender without routes and an empty server list. The proxy password
    // is set so that a test can search a drawn page for its text.
    return "<Configuration LogLevel=\"1\">\n"
           "  <KovaMs>\n"
           "    <Sender LdapKeyRetrieval=\"true\" ProxyPassword=\"proxy-secret\">\n" +
           routes +
           "    </Sender>\n"
           "  </KovaMs>\n"
           "  <ServerList RecordId=\"1\">\n" +
           servers +
           "  </ServerList>\n"
           "</Configuration>\n";
}

// Both names are needed: "Server 1" starts on "Local" while the posted fields choose "Second", so
// a change of that server also moves its route.
const char* const TwoRoutes = "      <SenderRoute CpaName=\"Local\"/>\n"
                              "      <SenderRoute CpaName=\"Second\"/>\n";

std::string serverElement(const std::string& name, uint16_t port, const std::string& route) {
    // PollTime 7 and the two true flags differ on purpose from the 0, false and false that an
    // added server gets, so a test can tell a kept value from a reset one. The name and route go
    // into the attributes unescaped and must hold no XML markup characters. No Encryption or
    // Signature attribute is written.
    return "    <Server Name=\"" + name + "\" Port=\"" + std::to_string(port) + "\" Route=\"" + route +
           "\" PollTime=\"7\" WaitForAckFromKOVAMS=\"true\" DiscardDuplicateMessages=\"true\">\n"
           "      <AckGeneration TRE:PolymorphicType=\"AckEngineNoQsd\" "
           "SendAckOnGenerateAckError=\"true\"/>\n"
           "    </Server>\n";
}

// Tests look at a server from three sides: the listeners that the manager counts, the ports that
// really accept a connection, and the bytes of Configuration.xml. A request that is refused must
// leave all three alone, so most tests check more than one of them.
class KOVAformEncryptorThreads : public KOVAformServiceTest {
protected:
    /// The service over the configuration, its LLP servers started; a session with the token.
    void start(const std::string& configuration) {
        // The configuration is loaded first because startAll opens the listeners for the servers
        // it holds. The session comes before any request, since a posted form needs its token.
        loadService(configuration);
        Service->serverManager().startAll();
        openSession();
    }
    /// Two servers on free ports: "Server 1" (route "Local") and "Server 2" (route "Second").
    void startWithTwoServers() {
        Ports = {freeLocalPort(), freeLocalPort()};
        // Nothing listens on the first port while the second is drawn, so the two calls can return
        // the same number. Two servers on one port could not both listen, hence the draw is
        // repeated until they differ.
        while (Ports[1] == Ports[0]) {
            Ports[1] = freeLocalPort();
        }
        start(seed(TwoRoutes, serverElement("Server 1", Ports[0], "Local") +
                                  serverElement("Server 2", Ports[1], "Second")));
        // The listeners open on the network thread, so the ports are polled instead of being
        // tested once. Later checks that a port is still open rely on this wait.
        ASSERT_TRUE(eventually([&] { return listensOn(Ports[0]) && listensOn(Ports[1]); }));
    }

    /// Renders editEncryptor.html for the query and the posted values (with the session's token
    /// unless withToken is false); the body, or "failed: " and the error it threw.
    std::string request(const Values& query, const Values& post = Values(), bool withToken = true,
                        const std::string& page = "editEncryptor.html") {
        return renderPage(page, query, post, withToken);
    }

    /// A complete add or change: every field filled, the route "Second".
    Values fields(const std::string& name, uint16_t port) {
        // The set passes every check when the name and port are free, so a test changes only the
        // field it is about. The engine without a QSD file is chosen, which is why
        // GenerationQsdFile may stay empty. Because Encryption is on and the seed has LDAP
        // retrieval on, the three LDAP fields must be filled.
        return {{"Submit", "Save"},
                {"Name", name},
                {"Port", std::to_string(port)},
                {"Route", "Second"},
                {"Encryption", "true"},
                {"Signature", "true"},
                {"PublicKeyLdapAddress", "ldap://keys.example"},
                {"PublicKeyLdapBaseDN", "o=kova"},
                {"PublicKeyLdapDN", "cn=lab"},
                {"CertificateURL", "https://keys.example/lab.pem"},
                {"UseQsdFile", "AckEngineNoQsd"},
                {"GenerationQsdFile", ""}};
    }

    std::vector<std::string> savedServerNames() const {
        std::vector<std::string> names;
        // The names come from the file as saved, not from the configuration in memory, so a change
        // that was never written shows up here.
        for (const std::string& tag : savedTags("Server")) {
            names.push_back(attribute(tag, "Name"));
        }
        return names;
    }
    uint32_t listenerCount() { return Service->serverManager().listenerCount(); }

    // Empty until startWithTwoServers has run. Ports[i] belongs to the manager's listener i and to
    // the form's Index i + 1 as long as no server is deleted: "Server 2" is Index "2", listener 1
    // and Ports[1].
    std::vector<uint16_t> Ports;
};

TEST_F(KOVAformEncryptorThreads, WithoutASenderRouteTheAddFormSendsTheMessageToTheDashboard) {
    start(seed("", ""));
    // The redirect leaves the body empty, so the message has to travel in the session to be shown
    // on the next page.
    EXPECT_EQ("", request({{"Action", "Add"}}));
    EXPECT_TRUE(redirected());
    EXPECT_EQ("A Sender Route must be added before adding an Encryptor.", sessionError());
    EXPECT_EQ(0u, listenerCount());
}

TEST_F(KOVAformEncryptorThreads, TheFormShowsTheEntryThePostedValuesOrEmptyFieldsAndTheRoutes) {
    startWithTwoServers();
    const std::string change = request({{"Action", "Modify"}, {"Index", "2"}});
    EXPECT_NE(std::string::npos, change.find("name=\"Name\" size=\"40\" value=\"Server 2\"")) << change;
    EXPECT_NE(std::string::npos, change.find("<option value=\"Local\">Local</option>")) << change;
    EXPECT_NE(std::string::npos, change.find("<option value=\"Second\" selected>Second</option>")) << change;
    EXPECT_NE(std::string::npos,
              change.find("type=\"hidden\" name=\"FormToken\" value=\"" + std::string(Token)));
    // "Server 2" is stored without Encryption and Signature, so neither box may be checked. The
    // leading space makes the search match the attribute and not some other text that ends in the
    // word.
    EXPECT_EQ(std::string::npos, change.find(" checked")) << change;
    EXPECT_EQ(std::string::npos, change.find("proxy-secret"));
    // A form without an action posts to the URL of its own page, which keeps Action and Index in
    // the query. With an action attribute the save could lose the entry it belongs to.
    EXPECT_EQ(std::string::npos, change.find("action=")) << change;

    const std::string add = request({{"Action", "Add"}});
    EXPECT_NE(std::string::npos, add.find("name=\"Name\" size=\"40\" value=\"\"")) << add;
    EXPECT_NE(std::string::npos, add.find("<option value=\"Second\">Second</option>")) << add;
    // No route is preselected for a new server, although the seed has two to offer.
    EXPECT_EQ(std::string::npos, add.find(" selected")) << add;

    Values posted = fields("<b>New</b>", 0);
    // One bad field is enough to have the form drawn again. The other fields hold values unlike
    // those of an empty form, so each search below proves that the posted value came back and not
    // a default.
    posted["Port"] = "12a";
    posted["UseQsdFile"] = "AckEngineQsd";
    posted["GenerationQsdFile"] = "autoack.qsd";
    const std::string again = request({{"Action", "Add"}}, posted);
    EXPECT_EQ("<b>Port</b>: Invalid integer.", postedError());
    EXPECT_NE(std::string::npos, again.find("<p class=\"message\"><b>Port</b>: Invalid integer.</p>"))
        << again;
    // The name went in as markup and must come out escaped, or the browser would take it as part
    // of the page.
    EXPECT_NE(std::string::npos, again.find("value=\"&lt;b&gt;New&lt;/b&gt;\"")) << again;
    EXPECT_NE(std::string::npos, again.find("name=\"Port\" size=\"40\" value=\"12a\"")) << again;
    EXPECT_NE(std::string::npos, again.find("name=\"Encryption\" value=\"true\" checked>")) << again;
    EXPECT_NE(std::string::npos, again.find("<option value=\"AckEngineQsd\" selected>")) << again;
    EXPECT_NE(std::string::npos, again.find("value=\"autoack.qsd\"")) << again;
    EXPECT_NE(std::string::npos, again.find("<option value=\"Second\" selected>")) << again;
    EXPECT_EQ(2u, listenerCount());
}

TEST_F(KOVAformEncryptorThreads, AnAddListensAtOnceAndIsSavedWithTheInitialValuesOfANewServer) {
    startWithTwoServers();
    uint16_t port = freeLocalPort();
    // The new port must differ from both servers' ports, or the form would refuse the add as a
    // port in use.
    while (port == Ports[0] || port == Ports[1]) {
        port = freeLocalPort();
    }
    EXPECT_EQ("", request({{"Action", "Add"}}, fields("Lab", port)));
    ASSERT_TRUE(redirected()) << postedError();
    // Tested once and without polling: the new listener must already be open when the request
    // returns.
    EXPECT_TRUE(listensOn(port));
    ASSERT_EQ(3u, listenerCount());
    // The manager counts from 0 and the new server goes to the end, so the third listener is
    // number 2.
    EXPECT_EQ(port, Service->serverManager().listener(2).port());

    const std::vector<std::string> servers = savedTags("Server");
    ASSERT_EQ(3u, servers.size());
    const std::string& lab = servers[2];
    // Every field posted is saved as posted; the engine's are the engine's own.
    Values expected = fields("Lab", port);
    // Of the twelve posted fields these three are no attributes of the Server element: the button,
    // and the two that choose the engine and its file. The remaining nine are compared one by one
    // with the saved tag.
    for (const char* notSaved : {"Submit", "UseQsdFile", "GenerationQsdFile"}) {
        expected.erase(notSaved);
    }
    for (const auto& member : expected) {
        EXPECT_EQ(member.second, attribute(lab, member.first)) << member.first << " in " << lab;
    }
    // The service's own threads may use the configuration too, so the lock is held while the added
    // server is read, here until the test ends. It is taken only after the last request.
    COLlocker lock(KOVAconfigurationLock());
    Server& added = Service->configuration().serverList().server(2);
    EXPECT_EQ(0u, added.pollTime());
    EXPECT_FALSE(added.waitForAckFromKOVAMS());
    EXPECT_FALSE(added.discardDuplicateMessages());
    // The engine is held through its base type, so the cast is what shows which one the posted
    // UseQsdFile created.
    EXPECT_NE(nullptr, dynamic_cast<AckEngineNoQsd*>(&added.ackGeneration()));
}

TEST_F(KOVAformEncryptorThreads, AChangedPortListensOnTheNewPortAndKeepsWhatTheFormDoesNotShow) {
    startWithTwoServers();
    uint16_t port = freeLocalPort();
    while (port == Ports[0] || port == Ports[1]) {
        port = freeLocalPort();
    }
    Values posted = fields("Server 1 renamed", port);
    // A browser posts nothing for an unchecked box, so a missing field means false and not "leave
    // as it is". With Encryption gone the LDAP address and the certificate URL may be empty as
    // well.
    posted.erase("Encryption");
    posted.erase("Signature");
    posted["PublicKeyLdapAddress"] = "";
    posted["CertificateURL"] = "";
    EXPECT_EQ("", request({{"Action", "Modify"}, {"Index", "1"}}, posted));
    ASSERT_TRUE(redirected()) << postedError();
    EXPECT_TRUE(listensOn(port));
    // The new port must be open at once, but the old one is closed on the network thread and may
    // accept for a moment longer, so only its closing is polled.
    EXPECT_TRUE(eventually([&] { return !listensOn(Ports[0]); }));
    EXPECT_TRUE(listensOn(Ports[1]));

    const std::vector<std::string> servers = savedTags("Server");
    ASSERT_EQ(2u, servers.size());
    EXPECT_EQ("Server 1 renamed", attribute(servers[0], "Name"));
    EXPECT_EQ(std::to_string(port), attribute(servers[0], "Port"));
    EXPECT_EQ("false", attribute(servers[0], "Encryption"));
    EXPECT_EQ("false", attribute(servers[0], "Signature"));
    // These three still hold the values of serverElement. A change that rebuilt the entry would
    // have saved 0, false and false, the values of a new server.
    EXPECT_EQ("7", attribute(servers[0], "PollTime"));
    EXPECT_EQ("true", attribute(servers[0], "WaitForAckFromKOVAMS"));
    EXPECT_EQ("true", attribute(servers[0], "DiscardDuplicateMessages"));
    const std::vector<std::string> engines = savedTags("AckGeneration");
    ASSERT_EQ(2u, engines.size());
    // The posted engine type is the one the server already has, so its settings that the form does
    // not show must survive as well.
    EXPECT_EQ("true", attribute(engines[0], "SendAckOnGenerateAckError")) << engines[0];
    EXPECT_EQ("Server 2", attribute(servers[1], "Name"));
}

TEST_F(KOVAformEncryptorThreads, AFailedCheckShowsItsMessagesAndChangesNothing) {
    startWithTwoServers();
    Tree.makeDir("definitions");
    // The file and its directory serve the QSD cases below: the file must be accepted by its
    // relative and its full path, the directory refused by both.
    Tree.write("definitions/mine.qsd", "");
    const std::string before = Tree.read("Configuration.xml");
    // Each row holds a label, the fields changed from a valid set, and the whole message expected.
    // 70000 is a valid integer outside the port range, while 4294967296 is 2 to the power of 32:
    // cut to 32 bits it would be 0 and get the range message, so "Invalid integer." shows that it
    // is not cut.
    const std::vector<FormCheckCase> cases = {
        {"name and port empty",
         {{"Name", ""}, {"Port", ""}},
         "<b>Name</b>: Required field has no value.<br><b>Port</b>: Required field has no value."},
        {"port not digits", {{"Port", "12a"}}, "<b>Port</b>: Invalid integer."},
        {"port too large", {{"Port", "70000"}}, "<b>Port</b>: The port must be from 1 to 65535."},
        {"port 0", {{"Port", "0"}}, "<b>Port</b>: The port must be from 1 to 65535."},
        {"port past 32 bits", {{"Port", "4294967296"}}, "<b>Port</b>: Invalid integer."},
        {"name taken",
         {{"Name", "Server 2"}},
         "<b>Name</b>: The name &quot;Server 2&quot; is not a unique name."},
        {"name with a control byte",
         {{"Name", "A\x01"}},
         "<b>Name</b>: The value must not contain control characters."},
        {"route unknown, quoted escaped",
         {{"Route", "<i>R&</i>"}},
         "<b>Route</b>: The route \"&lt;i&gt;R&amp;&lt;/i&gt;\" does not exist."},
        {"route differing in case",
         {{"Route", "second"}},
         "<b>Route</b>: The route \"second\" does not exist."},
        {"route empty", {{"Route", ""}}, "<b>Route</b>: The route \"\" does not exist."},
        {"encryption with LDAP retrieval and the LDAP fields empty",
         {{"PublicKeyLdapAddress", ""},
          {"PublicKeyLdapBaseDN", ""},
          {"PublicKeyLdapDN", ""},
          {"CertificateURL", ""}},
         "<b>Public Key LDAP Address</b>: Required field has no value.<br><b>Public Key LDAP Base DN</b>: "
         "Required field has no value.<br><b>Public Key LDAP DN</b>: Required field has no value."},
        {"QSD file empty",
         {{"UseQsdFile", "AckEngineQsd"}},
         "<b>ACK Generation QSD File</b>: Required field has no value."},
        {"QSD file missing",
         {{"UseQsdFile", "AckEngineQsd"}, {"GenerationQsdFile", "absent.qsd"}},
         "<b>ACK Generation QSD File</b>: The file cannot be found."},
        {"QSD file a directory",
         {{"UseQsdFile", "AckEngineQsd"}, {"GenerationQsdFile", "definitions"}},
         "<b>ACK Generation QSD File</b>: The file cannot be found."},
        {"QSD file a directory by its full path",
         {{"UseQsdFile", "AckEngineQsd"}, {"GenerationQsdFile", Tree / "definitions"}},
         "<b>ACK Generation QSD File</b>: The file cannot be found."},
        // A file under the executable's directory passes: only the empty name is reported.
        {"QSD file under the executable's directory",
         {{"Name", ""}, {"UseQsdFile", "AckEngineQsd"}, {"GenerationQsdFile", "definitions/mine.qsd"}},
         "<b>Name</b>: Required field has no value."},
        {"QSD file by its full path",
         {{"Name", ""}, {"UseQsdFile", "AckEngineQsd"}, {"GenerationQsdFile", Tree / "definitions/mine.qsd"}},
         "<b>Name</b>: Required field has no value."},
        {"no QSD engine demands no file",
         {{"Name", ""}, {"GenerationQsdFile", "absent.qsd"}},
         "<b>Name</b>: Required field has no value."},
    };
    // Each row's changes are laid over a complete valid set, so a message can come only from the
    // fields the row names. Port 1 is never listened on, because every row is refused.
    expectRefused(cases, "1", [&](const Values& query, const Values& changes) {
        request(query, with(fields("New", 1), changes));
    });
    // A server keeps its own name in a change.
    Values own = fields("Server 1", 1);
    // The empty port has the change refused in any case, so nothing is saved. That the port's
    // message stands alone shows that the name check passes over the entry being changed, while
    // "Server 2" is refused in the rows above.
    own["Port"] = "";
    request({{"Action", "Modify"}, {"Index", "1"}}, own);
    EXPECT_EQ("<b>Port</b>: Required field has no value.", postedError());

    EXPECT_EQ(before, Tree.read("Configuration.xml"));
    EXPECT_EQ(2u, listenerCount());
    EXPECT_TRUE(listensOn(Ports[0]));
    EXPECT_TRUE(listensOn(Ports[1]));
}

TEST_F(KOVAformEncryptorThreads, EncryptionDemandsTheCertificateUrlWhenKeysAreNotFromLdap) {
    startWithTwoServers();
    {
        // The setting is changed in memory only, and the block releases the lock before the form
        // is requested.
        COLlocker lock(KOVAconfigurationLock());
        Service->configuration().kovaMs().sender().setLdapKeyRetrieval(false);
    }
    Values posted = fields("New", 1);
    for (const char* field :
         {"PublicKeyLdapAddress", "PublicKeyLdapBaseDN", "PublicKeyLdapDN", "CertificateURL"}) {
        posted[field] = "";
    }
    // The empty port keeps the form refused in both requests. The second one, without Encryption,
    // would otherwise pass its checks and add a server.
    posted["Port"] = "";
    request({{"Action", "Add"}}, posted);
    EXPECT_EQ(
        "<b>Port</b>: Required field has no value.<br><b>Certificate URL</b>: Required field has no value.",
        postedError());
    posted.erase("Encryption");
    request({{"Action", "Add"}}, posted);
    EXPECT_EQ("<b>Port</b>: Required field has no value.", postedError());
}

TEST_F(KOVAformEncryptorThreads, OnlyThePostedTokenDeletesAndTheDeleteStopsTheListener) {
    startWithTwoServers();
    const std::string before = Tree.read("Configuration.xml");
    // An image or a link of another page: a GET.
    request({{"Action", "Delete"}, {"Index", "1"}});
    EXPECT_TRUE(redirected());
    // A form of another page: a POST without the token.
    request({{"Action", "Delete"}, {"Index", "1"}}, {{"Submit", "Delete"}}, false);
    EXPECT_TRUE(redirected());
    // The session holds a message after the POST without the token, so the user learns why nothing
    // was deleted.
    EXPECT_EQ(KOVAformRenderer::ExpiredText, sessionError());
    EXPECT_EQ(before, Tree.read("Configuration.xml"));
    EXPECT_EQ(2u, listenerCount());
    EXPECT_TRUE(listensOn(Ports[0]));

    // The dashboard's Delete button posts the token.
    request({{"Action", "Delete"}, {"Index", "1"}}, {{"Delete", ""}});
    EXPECT_TRUE(redirected());
    EXPECT_EQ(1u, listenerCount());
    EXPECT_TRUE(eventually([&] { return !listensOn(Ports[0]); }));
    EXPECT_TRUE(listensOn(Ports[1]));
    EXPECT_EQ(std::vector<std::string>{"Server 2"}, savedServerNames());
    // The listeners move up together with the list: "Server 2" was listener 1 and is now listener
    // 0. If they did not, a later change by index would reach another server's listener.
    EXPECT_EQ(Ports[1], Service->serverManager().listener(0).port());
}

TEST_F(KOVAformEncryptorThreads, AnIndexPastTheListFailsBeforeAnythingChanges) {
    startWithTwoServers();
    const std::string before = Tree.read("Configuration.xml");
    // A free port that no server has, posted with every refused change: if it ever listened, the
    // change would have got through before the index was checked.
    uint16_t port = freeLocalPort();
    while (port == Ports[0] || port == Ports[1]) {
        port = freeLocalPort();
    }
    // The form counts from 1, so with two servers "3" is the first index past the end, and "-1"
    // lies before the start.
    for (const char* index : {"3", "-1"}) {
        EXPECT_EQ(
            0u, request({{"Action", "Modify"}, {"Index", index}}, fields("Other", port)).rfind("failed: ", 0))
            << index;
        EXPECT_EQ(0u,
                  request({{"Action", "Delete"}, {"Index", index}}, {{"Delete", ""}}).rfind("failed: ", 0))
            << index;
    }
    // The form itself refuses it too, where no page data looked the entry up first.
    Tree.write("web/bareEncryptor.html",
               "<?renderer=\"KOVAformEncryptorRenderer\" rendererInfo=\"encryptorForm.tsl\"?>");
    for (const char* action : {"Modify", "Delete"}) {
        // The text is compared from its first character, since rfind with position 0 finds a match
        // only there. The two spaces after "Failed" belong to the message and must stay.
        EXPECT_EQ(0u, request({{"Action", action}, {"Index", "3"}}, fields("Other", port), true,
                              "bareEncryptor.html")
                          .rfind("failed: Failed  precondition", 0))
            << action;
    }
    EXPECT_EQ(before, Tree.read("Configuration.xml"));
    EXPECT_EQ(2u, listenerCount());
    EXPECT_FALSE(listensOn(port));
    EXPECT_TRUE(listensOn(Ports[0]));
    EXPECT_TRUE(listensOn(Ports[1]));
    // The manager refuses such an index itself, whoever calls it.
    EXPECT_THROW(Service->serverManager().stopServer(2), COLerror);
    // The manager counts from 0, so 2 is the first index past two servers. The count and the port
    // checked next show that the throw came before any listener was touched.
    EXPECT_THROW(Service->serverManager().removeServer(2), COLerror);
    EXPECT_EQ(2u, listenerCount());
    EXPECT_TRUE(listensOn(Ports[0]));
}

// A port in use used to be saved, the server left down after an error page, and the next start
// of the service failed on it. Now the form refuses it, naming who holds it, and nothing changes.
TEST_F(KOVAformEncryptorThreads, APortInUseIsRefusedAndNothingChanges) {
    startWithTwoServers();
    // A name that needs escaping, kept with its own port.
    request({{"Action", "Modify"}, {"Index", "1"}}, fields("<i>One</i>", Ports[0]));
    ASSERT_TRUE(redirected()) << postedError();
    uint16_t held = 0;
    // The socket stays open until the end of the test, so this port is busy although no part of
    // the configuration names it.
    const int occupant = listenLocal(&held);
    uint16_t receiver = freeLocalPort();
    // The receiver's port must differ from the other three, so that each port in the rows has just
    // one holder and one possible message.
    while (receiver == Ports[0] || receiver == Ports[1] || receiver == held) {
        receiver = freeLocalPort();
    }
    {
        COLlocker lock(KOVAconfigurationLock());
        // The test opens no socket on this port, so its refusal must come from the configured
        // number and not from a failed attempt to listen.
        Service->configuration().kovaMs().receiver().setMyPort(receiver);
    }
    // Read only now, because the renaming above has been saved and belongs to the state that must
    // not change.
    const std::string before = Tree.read("Configuration.xml");
    const std::string server = "<b>Port</b>: The port " + std::to_string(Ports[0]) +
                               " is used by the encryptor \"&lt;i&gt;One&lt;/i&gt;\".";
    const std::string busy = "<b>Port</b>: The port " + std::to_string(held) +
                             " cannot be listened on: Only one usage of each socket address is normally "
                             "permitted.";
    const struct {
        const char* Action;
        uint16_t Port;
        std::string Message;
    } rows[] = {
        {"Add", Ports[0], server},
        {"Modify", Ports[0], server},
        {"Add", receiver,
         "<b>Port</b>: The port " + std::to_string(receiver) + " is used by KOVA MS's receiver."},
        {"Modify", receiver,
         "<b>Port</b>: The port " + std::to_string(receiver) + " is used by KOVA MS's receiver."},
        {"Add", held, busy},
        {"Modify", held, busy},
    };
    for (const auto& row : rows) {
        const bool add = std::string(row.Action) == "Add";
        // The name is always one that passes, a new one for the add and its own for the change of
        // "Server 2", so the port is the only thing left to refuse.
        request({{"Action", row.Action}, {"Index", "2"}}, fields(add ? "Third" : "Server 2", row.Port));
        // Status 200 means that the form was drawn again with its message; an accepted change
        // would have redirected.
        EXPECT_EQ(200, Last.Status) << row.Action << " " << row.Port;
        EXPECT_EQ(row.Message, postedError()) << row.Action << " " << row.Port;
    }
    EXPECT_EQ(before, Tree.read("Configuration.xml"));
    EXPECT_EQ(2u, listenerCount());
    EXPECT_TRUE(listensOn(Ports[0]));
    EXPECT_TRUE(listensOn(Ports[1]));
    // A server's own port, which it listens on, is no refusal of its change.
    request({{"Action", "Modify"}, {"Index", "2"}}, fields("Server 2 renamed", Ports[1]));
    EXPECT_TRUE(redirected()) << postedError();
    EXPECT_TRUE(eventually([&] { return listensOn(Ports[1]); }));
    ::close(occupant);
}

TEST_F(KOVAformEncryptorThreads, AFailedSaveStillStartsTheChangedServerAndPassesItsError) {
    startWithTwoServers();
    {
        // The path is changed only after the servers are up, so the one step that fails is the
        // save of the change.
        COLlocker lock(KOVAconfigurationLock());
        // A directory stands where the file would go.
        Service->configuration().setPath((Tree / "web").c_str());
    }
    uint16_t port = freeLocalPort();
    while (port == Ports[0] || port == Ports[1]) {
        port = freeLocalPort();
    }
    const std::string answer = request({{"Action", "Modify"}, {"Index", "1"}}, fields("Server 1", port));
    EXPECT_EQ(0u, answer.rfind("failed: ", 0)) << answer;
    // A refused index would also begin with "failed: ", so the word is ruled out to show that the
    // error is that of the save.
    EXPECT_EQ(std::string::npos, answer.find("precondition")) << answer;
    // The change is kept in memory although it could not be written: the server has moved to the
    // new port and leaves the old one, instead of staying down after the error.
    EXPECT_TRUE(listensOn(port));
    EXPECT_TRUE(eventually([&] { return !listensOn(Ports[0]); }));
}

} // namespace
