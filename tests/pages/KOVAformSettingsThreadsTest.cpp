// KOVAformSettingsThreadsTest.cpp - the KOVA MS settings form drawn and posted through the page
// handler over a service in a temporary installation tree, KOVA MS installed and running there
// as its stand-ins: what each request changes in the records, the saved Configuration.xml,
// KOVA MS's files and the commands KOVA MS was given.
#include "COLerror.h"
#include "KOVAformRenderer.h"
#include "KOVAformServiceTestSupport.h"
#include "SenderConfiguration.h"
#include "Server.h"
#include "TestLoopback.h"
#include "TestPlatformRoot.h"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The file's inode and modification time: a file written again gets a new inode.
std::string identityOf(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        return "<missing>";
    }
    return std::to_string(status.st_ino) + "@" + std::to_string(status.st_mtim.tv_sec) + "." +
           std::to_string(status.st_mtim.tv_nsec);
}

class KOVAformSettingsThreads : public KOVAformServiceTest {
protected:
    /// A fresh configuration saved in the tree, KOVA MS installed with its receiver on a free
    /// port and started, as a service start leaves it; the call log emptied.
    void SetUp() override {
        KOVAformServiceTest::SetUp();
        ReturnUrl = "kovams.html?tabMode=3";
        try {
            setUpKovaMs();
        } catch (const COLerror& error) {
            FAIL() << "setting KOVA MS up failed: " << error.Description();
        }
    }
    void setUpKovaMs() {
        Port = otherFreePort();
        startKovaMs(Port);
        ASSERT_TRUE(eventually([&] { return listensOn(Port); }));
        forgetCalls();
        openSession();
    }

    /// A free port that is not the receiver's.
    uint16_t otherFreePort() const {
        uint16_t port = freeLocalPort();
        while (port == Port) {
            port = freeLocalPort();
        }
        return port;
    }

    /// Renders editSettings.html for the query and the posted values (with the session's token
    /// unless withToken is false); the body, or "failed: " and the error it threw.
    std::string request(const Values& query, const Values& post = Values(), bool withToken = true,
                        const std::string& page = "editSettings.html") {
        return renderPage(page, query, post, withToken);
    }
    /// Posts the values as the change the KOVA MS page links to.
    std::string change(const Values& post, bool withToken = true) {
        return request({{"Action", "Modify"}, {"Index", "1"}}, post, withToken);
    }

    /// Every field filled, the port the given one, LDAP retrieval ticked.
    static Values fields(uint16_t port) {
        return {
            {"Submit", "Save"},         {"SenderPartyId", "lab-sender"}, {"ReceiverPartyId", "lab-receiver"},
            {"Domain", "kova.example"}, {"Port", std::to_string(port)},  {"LdapKeyRetrieval", "true"}};
    }

    /// The commands given to KOVA MS's services since the set-up, one line each.
    std::vector<std::string> serviceCommands() const {
        std::vector<std::string> commands;
        const std::string log = calls();
        for (size_t at = 0; at < log.size();) {
            size_t end = log.find('\n', at);
            end = end == std::string::npos ? log.size() : end;
            const std::string line = log.substr(at, end - at);
            if (line.rfind("net\t", 0) == 0) {
                commands.push_back(line);
            }
            at = end + 1;
        }
        return commands;
    }

    TestPlatformRoot Platform;
    uint16_t Port = 0;
};

const std::vector<std::string> Restart = {"net\tstop\tKOVA MS Client", "net\tstop\tJakarta Tomcat",
                                          "net\tstart\tKOVA MS Client", "net\tstart\tJakarta Tomcat"};

} // namespace

TEST_F(KOVAformSettingsThreads, TheFormShowsTheStoredSettingsOrThePostedOnesAndNoSecret) {
    std::string serviceKey;
    {
        COLlocker lock(KOVAconfigurationLock());
        ReceiverConfiguration& receiver = Service->configuration().kovaMs().receiver();
        receiver.setMyDomain("other.example");
        Service->configuration().kovaMs().sender().setMyDomain("<b>kova</b>.example");
        serviceKey = str(receiver.serviceKey());
    }
    const std::string shown = request({{"Action", "Modify"}, {"Index", "1"}});
    EXPECT_EQ(200, Last.Status);
    EXPECT_TRUE(contains(shown, "name=\"SenderPartyId\" value=\"sender\">")) << shown;
    EXPECT_TRUE(contains(shown, "name=\"ReceiverPartyId\" value=\"receiver\">")) << shown;
    // One domain for both: the sender's is shown, escaped.
    EXPECT_TRUE(contains(shown, "name=\"Domain\" value=\"&lt;b&gt;kova&lt;/b&gt;.example\">")) << shown;
    EXPECT_TRUE(contains(shown, "name=\"Port\" value=\"" + std::to_string(Port) + "\">")) << shown;
    EXPECT_TRUE(contains(shown, "name=\"LdapKeyRetrieval\" value=\"true\" checked>")) << shown;
    EXPECT_TRUE(contains(shown, "type=\"hidden\" name=\"FormToken\" value=\"" + std::string(Token)));
    EXPECT_TRUE(contains(shown, "<a href=\"kovams.html?tabMode=3\"")) << shown;
    EXPECT_FALSE(contains(shown, "action=")) << shown;
    ASSERT_GE(serviceKey.size(), 6u);
    EXPECT_FALSE(contains(shown, serviceKey));

    Values posted = fields(Port);
    posted["Port"] = "70000";
    posted["Domain"] = "\"typed\"";
    posted.erase("LdapKeyRetrieval");
    const std::string again = change(posted);
    EXPECT_EQ(200, Last.Status);
    EXPECT_TRUE(contains(again, "<p class=\"message\"><b>Port</b>: The port must be from 1 to 65535.</p>"))
        << again;
    EXPECT_TRUE(contains(again, "name=\"SenderPartyId\" value=\"lab-sender\">")) << again;
    EXPECT_TRUE(contains(again, "name=\"Domain\" value=\"&quot;typed&quot;\">")) << again;
    EXPECT_TRUE(contains(again, "name=\"Port\" value=\"70000\">")) << again;
    EXPECT_TRUE(contains(again, "name=\"LdapKeyRetrieval\" value=\"true\">")) << again;
    EXPECT_EQ(std::vector<std::string>(), serviceCommands());
}

TEST_F(KOVAformSettingsThreads, AChangeSavesTheSettingsMovesTheReceiverAndRestartsKovaMs) {
    const uint16_t port = otherFreePort();
    Values posted = fields(port);
    posted.erase("LdapKeyRetrieval");
    EXPECT_EQ("", change(posted));
    ASSERT_TRUE(redirected()) << postedError();

    // The file: both party ids, one domain for both, the port in both, LDAP retrieval off.
    const std::string sender = savedTag("Sender");
    const std::string receiver = savedTag("Receiver");
    const Values expectedSender = {{"MyPartyId", "lab-sender"},
                                   {"MyDomain", "kova.example"},
                                   {"MyPort", std::to_string(port)},
                                   {"LdapKeyRetrieval", "false"}};
    for (const auto& member : expectedSender) {
        EXPECT_EQ(member.second, attribute(sender, member.first)) << member.first << " in " << sender;
    }
    const Values expectedReceiver = {
        {"MyPartyId", "lab-receiver"}, {"MyDomain", "kova.example"}, {"MyPort", std::to_string(port)}};
    for (const auto& member : expectedReceiver) {
        EXPECT_EQ(member.second, attribute(receiver, member.first)) << member.first << " in " << receiver;
    }

    // KOVA MS's files: Tomcat's connector and the service map carry the new port, and the
    // configuration files written at the start the new party ids.
    const std::string serverXml = Tree.read("tomcat4.0.4/conf/server.xml");
    EXPECT_TRUE(contains(serverXml, "port=\"" + std::to_string(port) + "\"")) << serverXml;
    EXPECT_FALSE(contains(serverXml, "port=\"" + std::to_string(Port) + "\"")) << serverXml;
    const std::string serviceMap = Tree.read("receiver/servicemap.xml");
    EXPECT_TRUE(contains(serviceMap, std::to_string(port))) << serviceMap;
    EXPECT_FALSE(contains(serviceMap, std::to_string(Port))) << serviceMap;
    EXPECT_TRUE(contains(Tree.read("receiver/receiver.xml"), "lab-receiver"));
    EXPECT_TRUE(contains(Tree.read("sender/sender.xml"), "lab-sender"));

    // Stopped, then started: the receiver's stand-in listens on the new port only.
    EXPECT_EQ(Restart, serviceCommands());
    EXPECT_TRUE(listensOn(port));
    EXPECT_FALSE(listensOn(Port));

    // The KOVA MS page shows the new settings.
    const std::string page = request({}, {}, true, "kovams.html");
    for (const std::string& shown : {std::string("<td>lab-sender</td>"), std::string("<td>lab-receiver</td>"),
                                     std::string("<td>kova.example</td>"),
                                     "<td>" + std::to_string(port) + "</td>", std::string("<td>no</td>")}) {
        EXPECT_TRUE(contains(page, shown)) << shown << " in " << page;
    }
}

TEST_F(KOVAformSettingsThreads, TheSamePortRewritesNoTomcatFileButStillRestarts) {
    const std::string serverXml = identityOf(Tree / "tomcat4.0.4/conf/server.xml");
    const std::string serviceMap = identityOf(Tree / "receiver/servicemap.xml");
    // There is one set of settings: any index from 1 on changes it.
    EXPECT_EQ("", request({{"Action", "Modify"}, {"Index", "3"}}, fields(Port)));
    ASSERT_TRUE(redirected()) << postedError();
    EXPECT_EQ(serverXml, identityOf(Tree / "tomcat4.0.4/conf/server.xml"));
    EXPECT_EQ(serviceMap, identityOf(Tree / "receiver/servicemap.xml"));
    EXPECT_EQ(Restart, serviceCommands());
    EXPECT_TRUE(eventually([&] { return listensOn(Port); }));
    EXPECT_EQ("true", attribute(savedTag("Sender"), "LdapKeyRetrieval"));
    EXPECT_EQ("lab-receiver", attribute(savedTag("Receiver"), "MyPartyId"));
}

TEST_F(KOVAformSettingsThreads, AFailedCheckShowsItsMessagesInOrderAndChangesNothing) {
    const std::string before = Tree.read("Configuration.xml");
    const std::string tooLong(KOVAformRenderer::MaxNameBytes + 1, 'p');
    const std::vector<FormCheckCase> cases = {
        {"every field empty",
         {{"SenderPartyId", ""}, {"ReceiverPartyId", ""}, {"Domain", ""}, {"Port", ""}},
         "<b>Sender Party ID</b>: Required field has no value.<br><b>Receiver Party ID</b>: Required field "
         "has no value.<br><b>Domain</b>: Required field has no value.<br><b>Port</b>: Required field has no "
         "value."},
        {"port past the ports", {{"Port", "70000"}}, "<b>Port</b>: The port must be from 1 to 65535."},
        {"port 0", {{"Port", "0"}}, "<b>Port</b>: The port must be from 1 to 65535."},
        {"port not digits", {{"Port", "-80"}}, "<b>Port</b>: Invalid integer."},
        {"port past 32 bits", {{"Port", "4294967376"}}, "<b>Port</b>: Invalid integer."},
        {"domain with CR LF",
         {{"Domain", "kova.example\r\nx"}},
         "<b>Domain</b>: The value must not contain control characters."},
        {"party ids with a control byte and too long",
         {{"SenderPartyId", "lab\x7f"}, {"ReceiverPartyId", tooLong}},
         "<b>Sender Party ID</b>: The value must not contain control characters.<br><b>Receiver Party "
         "ID</b>: The value must be at most 128 bytes long."},
    };
    for (const FormCheckCase& test : cases) {
        change(with(fields(otherFreePort()), test.Changes));
        EXPECT_EQ(200, Last.Status) << test.What;
        EXPECT_EQ(test.Messages, postedError()) << test.What;
    }

    // Without the form's token nothing is carried out either.
    change(fields(otherFreePort()), false);
    EXPECT_EQ(KOVAformRenderer::ExpiredText, postedError());

    EXPECT_EQ(before, Tree.read("Configuration.xml"));
    EXPECT_EQ(std::vector<std::string>(), serviceCommands());
    EXPECT_TRUE(listensOn(Port));
    COLlocker lock(KOVAconfigurationLock());
    EXPECT_EQ("sender", str(Service->configuration().kovaMs().sender().myPartyId()));
}

// A receiver's port that an LLP server or another program held used to be saved, and KOVA MS's
// receiver then stayed down. The form now refuses a changed port in use; the receiver's own port
// is not tried, as the receiver holds it.
TEST_F(KOVAformSettingsThreads, AChangedPortInUseIsRefusedAndNothingChanges) {
    uint16_t server = otherFreePort();
    {
        COLlocker lock(KOVAconfigurationLock());
        Server& record = Service->configuration().serverList().addServer();
        record.setName("<b>Lab</b>");
        record.setPort(server);
    }
    uint16_t held = 0;
    const int occupant = listenLocal(&held);
    const std::string before = Tree.read("Configuration.xml");
    const struct {
        uint16_t Port;
        std::string Message;
    } rows[] = {
        {server, "<b>Port</b>: The port " + std::to_string(server) +
                     " is used by the encryptor \"&lt;b&gt;Lab&lt;/b&gt;\"."},
        {held, "<b>Port</b>: The port " + std::to_string(held) +
                   " cannot be listened on: Only one usage of each socket address is normally permitted."},
    };
    for (const auto& row : rows) {
        change(fields(row.Port));
        EXPECT_EQ(200, Last.Status) << row.Port;
        EXPECT_EQ(row.Message, postedError()) << row.Port;
    }
    EXPECT_EQ(before, Tree.read("Configuration.xml"));
    EXPECT_EQ(std::vector<std::string>(), serviceCommands());
    ::close(occupant);
    // Its own port, where the receiver listens, is a change like any other.
    change(fields(Port));
    EXPECT_TRUE(redirected()) << postedError();
}

TEST_F(KOVAformSettingsThreads, APortTomcatCannotTakePassesOutBeforeTheSaveAndTheRestart) {
    const std::string before = Tree.read("Configuration.xml");
    Tree.write("tomcat4.0.4/conf/server.xml", "<Server port=\"8005\">");
    const std::string answer = change(fields(otherFreePort()));
    EXPECT_EQ(0u, answer.rfind("failed: ", 0)) << answer;
    EXPECT_EQ(before, Tree.read("Configuration.xml"));
    EXPECT_EQ(std::vector<std::string>(), serviceCommands());
    EXPECT_TRUE(listensOn(Port));
    COLlocker lock(KOVAconfigurationLock());
    EXPECT_EQ(Port, Service->configuration().kovaMs().receiver().myPort());
}
