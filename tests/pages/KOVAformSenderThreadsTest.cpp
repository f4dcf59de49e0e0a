// KOVAformSenderThreadsTest.cpp - the sender route form on its page, over a service in a temporary
// installation tree with KOVA MS installed from its stand-ins and the LLP servers listening: what
// each request changes in the records, the saved Configuration.xml, the sender's route files and
// the stand-ins' call log, and what the servers' next messages carry.
#include "AckEngineNoQsd.h"
#include "COLerror.h"
#include "KOVAformRenderer.h"
#include "KOVAformServiceTestSupport.h"
#include "SenderConfiguration.h"
#include "Server.h"
#include "ServerList.h"
#include "TestLLPpeer.h"
#include "TestLoopback.h"
#include "TestPlatformRoot.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The value of the element or attribute name in text; "(none)" without it.
std::string valueOf(const std::string& text, const std::string& name) {
    const std::string element = "<" + name + ">";
    size_t at = text.find(element);
    if (at != std::string::npos) {
        at += element.size();
        return text.substr(at, text.find('<', at) - at);
    }
    const std::string attribute = " " + name + "=\"";
    at = text.find(attribute);
    if (at == std::string::npos) {
        return "(none)";
    }
    at += attribute.size();
    return text.substr(at, text.find('"', at) - at);
}

using Reply = FormReply;

/// One server of the seed: its name and route.
struct SeedServer {
    std::string Name, Route;
};

class KOVAformSenderThreads : public KOVAformServiceTest {
protected:
    /// The service over a configuration with the defaults, the sender routes "Local" and
    /// "Second" and the servers, each on a free port with the built-in ACK; KOVA MS installed
    /// and its files written, nothing of it started; the servers listening; the call log empty.
    void start(const std::vector<SeedServer>& servers) {
        try {
            startService(servers);
        } catch (const COLerror& error) {
            // gtest names only "Unknown C++ exception" otherwise.
            ADD_FAILURE() << "starting the service: " << error.Description();
            throw;
        }
    }
    void startService(const std::vector<SeedServer>& servers) {
        defaultService();
        {
            COLlocker lock(KOVAconfigurationLock());
            SenderConfiguration& sender = configuration().kovaMs().sender();
            for (const char* name : {"Local", "Second"}) {
                SenderRoute& route = sender.addSenderRoute();
                senderRouteSetDefaults(route);
                route.setCpaName(name);
            }
            for (const SeedServer& seed : servers) {
                uint16_t port = freeLocalPort();
                while (std::find(Ports.begin(), Ports.end(), port) != Ports.end()) {
                    port = freeLocalPort();
                }
                Ports.push_back(port);
                Server& server = configuration().serverList().addServer();
                server.setDefaults();
                server.setName(seed.Name.c_str());
                server.setPort(port);
                server.setRoute(seed.Route.c_str());
                server.setAckGenerationType(AckEngineNoQsd::type());
            }
        }
        installKovaMs();
        controller().updateFiles();
        saveConfiguration();
        forgetCalls();
        Service->serverManager().startAll();
        openSession();
    }
    /// "Server 1" on "Local", "Server 2" on "Second".
    void startWithTwoServers() { start({{"Server 1", "Local"}, {"Server 2", "Second"}}); }

    /// Renders the page for the query and the posted values, the session's cookie always.
    Reply request(const Values& query, const Values& post, const std::string& page = "editSenderRoute.html") {
        return requestPage(page, query, post);
    }
    /// The form submitted with a full, valid set of fields that overrides change.
    Reply submit(const Values& query, const Values& overrides = {}) {
        return request(query, submitted({{"CpaName", "Fresh"},
                                         {"ReceiverPartyId", "far-receiver"},
                                         {"ReceiverHostAddress", "far.example"},
                                         {"ReceiverPort", "8443"}},
                                        overrides));
    }
    Reply add(const Values& overrides = {}) { return submit({{"Action", "Add"}}, overrides); }
    Reply modify(const std::string& index, const Values& overrides = {}) {
        return submit({{"Action", "Modify"}, {"Index", index}}, overrides);
    }
    /// The dashboard's Delete button: a POST of the token alone.
    Reply remove(const std::string& index) {
        return request({{"Action", "Delete"}, {"Index", index}}, {{"FormToken", Token}});
    }

    /// The saved routes' names, in order, space-separated.
    std::string savedRoutes() const {
        std::string names;
        for (const std::string& tag : savedTags("SenderRoute")) {
            names += (names.empty() ? "" : " ") + valueOf(tag, "CpaName");
        }
        return names;
    }
    /// The saved servers' Name=Route, in order, space-separated.
    std::string savedServerRoutes() const {
        std::string pairs;
        for (const std::string& tag : savedTags("Server")) {
            pairs += (pairs.empty() ? "" : " ") + valueOf(tag, "Name") + "=" + valueOf(tag, "Route");
        }
        return pairs;
    }
    /// The routes in memory, space-separated.
    std::string routes() {
        COLlocker lock(KOVAconfigurationLock());
        SenderConfiguration& sender = Service->configuration().kovaMs().sender();
        std::string names;
        for (uint32_t index = 0; index < sender.countOfSenderRoute(); ++index) {
            names += (names.empty() ? "" : " ") + str(sender.senderRoute(index).cpaName());
        }
        return names;
    }
    /// The names of the routes in the sender's route map, in order, space-separated.
    std::string routeMap() const {
        const std::string text = Tree.read("sender/routemap.xml");
        std::string names;
        for (size_t at = text.find("<Name>"); at != std::string::npos; at = text.find("<Name>", at + 1)) {
            names += (names.empty() ? "" : " ") + text.substr(at + 6, text.find('<', at + 6) - at - 6);
        }
        return names;
    }
    /// The names of the sender's CPA files, sorted, space-separated.
    std::string cpaFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Tree / "sender/CPA")) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        std::string all;
        for (const std::string& name : names) {
            all += (all.empty() ? "" : " ") + name;
        }
        return all;
    }
    /// Everything of KOVA MS's sender that the form may touch, and the saved file.
    std::string state() const {
        std::string cpa;
        for (const auto& entry : std::filesystem::directory_iterator(Tree / "sender/CPA")) {
            cpa += entry.path().filename().string() + ":" +
                   Tree.read("sender/CPA/" + entry.path().filename().string());
        }
        return Tree.read("Configuration.xml") + Tree.read("sender/routemap.xml") + cpa + calls();
    }
    /// The route of the descriptor that handed KOVA MS the message with the control id, where
    /// the sender's stand-in may have left it; empty while there is none.
    std::string routeOfMessage(const std::string& controlId) const {
        for (const char* directory : {"sender/filedescriptors", "sender/processed"}) {
            if (!std::filesystem::is_directory(Tree / directory)) {
                continue;
            }
            for (const auto& entry : std::filesystem::directory_iterator(Tree / directory)) {
                const std::string descriptor =
                    Tree.read(std::string(directory) + "/" + entry.path().filename().string());
                std::string payload = valueOf(descriptor, "payloadFile");
                if (!payload.empty() && payload[0] != '/') {
                    payload = Tree / payload;
                }
                std::ifstream in(payload, std::ios::binary);
                const std::string body((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
                if (contains(body, "|" + controlId + "|")) {
                    return valueOf(descriptor, "routeInfo");
                }
            }
        }
        return "";
    }

    TestPlatformRoot Platform;
    std::vector<uint16_t> Ports;
};

std::string hl7(const std::string& controlId) {
    return "MSH|^~\\&|SA|SF|RA|RF|20261215120000||ADT^A01|" + controlId + "|P|2.4\rPID|1||12345\r";
}

TEST_F(KOVAformSenderThreads, TheFormShowsTheRouteThePostedValuesOrEmptyFields) {
    startWithTwoServers();
    {
        COLlocker lock(KOVAconfigurationLock());
        SenderRoute& route = Service->configuration().kovaMs().sender().senderRoute(1);
        route.setReceiverPartyId("second-party");
        route.setReceiverDomain("second.example");
        route.setReceiverPort(9443);
    }
    const Reply change = request({{"Action", "Modify"}, {"Index", "2"}}, {});
    ASSERT_EQ(200, change.Status) << change.Error;
    for (const std::string& field :
         std::vector<std::string>{"name=\"CpaName\" size=\"40\" value=\"Second\"",
                                  "name=\"ReceiverPartyId\" size=\"40\" value=\"second-party\"",
                                  "name=\"ReceiverHostAddress\" size=\"40\" value=\"second.example\"",
                                  "name=\"ReceiverPort\" size=\"40\" value=\"9443\"",
                                  "name=\"FormToken\" value=\"" + Token + "\""}) {
        EXPECT_TRUE(contains(change.Body, field)) << field << "\n" << change.Body;
    }
    EXPECT_FALSE(contains(change.Body, "action=")) << change.Body;
    EXPECT_FALSE(contains(change.Body, "class=\"message\"")) << change.Body;

    const Reply empty = request({{"Action", "Add"}}, {});
    for (const char* field : {"CpaName", "ReceiverPartyId", "ReceiverHostAddress", "ReceiverPort"}) {
        EXPECT_TRUE(contains(empty.Body, "name=\"" + std::string(field) + "\" size=\"40\" value=\"\""))
            << field << "\n"
            << empty.Body;
    }

    // Back with its messages, the form shows what was posted, escaped, and not the route's values.
    const Reply again = modify("2", {{"CpaName", "x<y"}, {"ReceiverPort", "12a"}});
    EXPECT_EQ(200, again.Status);
    EXPECT_TRUE(contains(again.Body, "value=\"x&lt;y\"")) << again.Body;
    EXPECT_TRUE(contains(again.Body, "name=\"ReceiverPort\" size=\"40\" value=\"12a\"")) << again.Body;
    EXPECT_TRUE(contains(again.Body, "name=\"ReceiverHostAddress\" size=\"40\" value=\"far.example\""))
        << again.Body;
    EXPECT_TRUE(contains(again.Body, "<p class=\"message\">" + postedError() + "</p>")) << again.Body;
    EXPECT_FALSE(contains(again.Body, "second.example")) << again.Body;
}

TEST_F(KOVAformSenderThreads, AFailedCheckShowsItsMessagesInOrderAndChangesNothing) {
    startWithTwoServers();
    const std::string before = state();
    const std::string nameCheck = "is not a valid name. It cannot contain any of the following characters: "
                                  "\\ / : * ? &quot; &lt; &gt; | .";
    const std::vector<FormCheckCase> cases = {
        {"every field empty",
         {{"CpaName", ""}, {"ReceiverPartyId", ""}, {"ReceiverHostAddress", ""}, {"ReceiverPort", ""}},
         "<b>Name</b>: Required field has no value.<br><b>Receiver Party ID</b>: Required field has no value."
         "<br><b>Receiver Domain</b>: Required field has no value.<br><b>Receiver Port</b>: Required field "
         "has no value."},
        {"the name check, and an empty domain in the same submit",
         {{"CpaName", "a.b"}, {"ReceiverHostAddress", ""}},
         "<b>Name</b>: The name &quot;a.b&quot; " + nameCheck +
             "<br><b>Receiver Domain</b>: Required field has no value."},
        {"a name with markup, quoted escaped",
         {{"CpaName", "x<y"}},
         "<b>Name</b>: The name &quot;x&lt;y&quot; " + nameCheck},
        {"a taken name",
         {{"CpaName", "Second"}},
         "<b>Name</b>: The name &quot;Second&quot; is not a unique name."},
        {"port not digits", {{"ReceiverPort", "12a"}}, "<b>Receiver Port</b>: Invalid integer."},
        {"port 0", {{"ReceiverPort", "0"}}, "<b>Receiver Port</b>: The port must be from 1 to 65535."},
        {"port past 65535",
         {{"ReceiverPort", "65536"}},
         "<b>Receiver Port</b>: The port must be from 1 to 65535."},
        {"port past 32 bits", {{"ReceiverPort", "4294967296"}}, "<b>Receiver Port</b>: Invalid integer."},
        // It passes the name check and would fail every later save of Configuration.xml.
        {"a control byte in the name",
         {{"CpaName", "Lab\x01"}},
         "<b>Name</b>: The value must not contain control characters."},
        {"a control byte in the party id and the domain",
         {{"ReceiverPartyId", "a\tb"}, {"ReceiverHostAddress", "h\x7f"}},
         "<b>Receiver Party ID</b>: The value must not contain control characters.<br><b>Receiver "
         "Domain</b>: The "
         "value must not contain control characters."},
        {"a name too long",
         {{"CpaName", std::string(KOVAformRenderer::MaxNameBytes + 1, 'n')}},
         "<b>Name</b>: The value must be at most 128 bytes long."},
    };
    // As a change of "Local", whose own name stays free for it; "Second" is taken for both.
    expectRefused(cases, "1", [&](const Values& query, const Values& changes) { submit(query, changes); });
    // A route keeps its own name in a change.
    modify("1", {{"CpaName", "Local"}, {"ReceiverPort", ""}});
    EXPECT_EQ("<b>Receiver Port</b>: Required field has no value.", postedError());
    EXPECT_EQ(before, state());
    EXPECT_EQ("Local Second", routes());
}

TEST_F(KOVAformSenderThreads, AnAddWritesTheRouteFilesRunsNoCommandAndTakesOverTheServersWithoutARoute) {
    start({{"Server 1", "Local"}, {"Unrouted", ""}, {"Server 3", "Second"}, {"Also unrouted", ""}});
    EXPECT_TRUE(redirected(add({{"CpaName", "Fresh"}})));
    EXPECT_EQ("Local Second Fresh", savedRoutes());
    const std::string fresh = savedTags("SenderRoute")[2];
    EXPECT_EQ("far-receiver", valueOf(fresh, "ReceiverPartyId"));
    EXPECT_EQ("far.example", valueOf(fresh, "ReceiverDomain"));
    EXPECT_EQ("8443", valueOf(fresh, "ReceiverPort"));
    EXPECT_EQ("Server 1=Local Unrouted=Fresh Server 3=Second Also unrouted=Fresh", savedServerRoutes());

    EXPECT_EQ("Local Second Fresh", routeMap());
    EXPECT_EQ("Fresh.xml Local.xml Second.xml", cpaFiles());
    const std::string cpa = Tree.read("sender/CPA/Fresh.xml");
    EXPECT_TRUE(contains(cpa, "far-receiver")) << cpa;
    EXPECT_TRUE(contains(cpa, "far.example")) << cpa;
    EXPECT_TRUE(contains(cpa, "8443")) << cpa;
    EXPECT_EQ("", calls());

    // The servers that took the route carry their next message through it.
    LLPtestPeer peer(Ports[1]);
    ASSERT_TRUE(peer.Connected);
    peer.send(hl7("ADDED-1"));
    EXPECT_TRUE(contains(peer.receive(), "MSA|AA|ADDED-1"));
    EXPECT_TRUE(eventually([&] { return routeOfMessage("ADDED-1") == "Fresh"; }))
        << routeOfMessage("ADDED-1");
}

TEST_F(KOVAformSenderThreads, AChangeRewritesTheRouteFilesAndRestartsTheSender) {
    startWithTwoServers();
    EXPECT_TRUE(redirected(modify(
        "2", {{"CpaName", "Second"}, {"ReceiverHostAddress", "moved.example"}, {"ReceiverPort", "9090"}})));
    const std::string second = savedTags("SenderRoute")[1];
    EXPECT_EQ("moved.example", valueOf(second, "ReceiverDomain"));
    EXPECT_EQ("9090", valueOf(second, "ReceiverPort"));
    const std::string cpa = Tree.read("sender/CPA/Second.xml");
    EXPECT_TRUE(contains(cpa, "moved.example")) << cpa;
    EXPECT_TRUE(contains(cpa, "9090")) << cpa;
    // Not running before: the stop finds nothing to stop, the start starts the sender's host.
    const std::string calls = this->calls();
    EXPECT_EQ(
        0u,
        calls.find("net\tstop\tKOVA MS Client\nnet\tstart\tKOVA MS Client\nkovams-tool\tservice\tsender\t"))
        << calls;
    EXPECT_EQ(3, std::count(calls.begin(), calls.end(), '\n')) << calls;
    EXPECT_EQ("Server 1=Local Server 2=Second", savedServerRoutes());
}

TEST_F(KOVAformSenderThreads, ARenamedRouteKeepsItsServersRunningAndTheirNextMessageTakesTheNewName) {
    start({{"Server 1", "Local"}, {"Server 2", "Second"}, {"Server 3", "Local"}});
    LLPtestPeer peer(Ports[2]);
    ASSERT_TRUE(peer.Connected);
    peer.send(hl7("BEFORE-1"));
    EXPECT_TRUE(contains(peer.receive(), "MSA|AA|BEFORE-1"));
    EXPECT_TRUE(eventually([&] { return routeOfMessage("BEFORE-1") == "Local"; }));

    EXPECT_TRUE(redirected(modify("1", {{"CpaName", "Renamed"},
                                        {"ReceiverHostAddress", "127.0.0.1"},
                                        {"ReceiverPort", std::to_string(freeLocalPort())}})));
    EXPECT_EQ("Renamed Second", savedRoutes());
    EXPECT_EQ("Server 1=Renamed Server 2=Second Server 3=Renamed", savedServerRoutes());
    EXPECT_EQ("Renamed Second", routeMap());
    EXPECT_EQ("Renamed.xml Second.xml", cpaFiles());
    // The sender restarts; no server does: nothing else is called, and the peer's connection
    // carries its next message.
    const std::string calls = this->calls();
    EXPECT_EQ(0u, calls.find("net\tstop\tKOVA MS Client\nnet\tstart\tKOVA MS Client\n")) << calls;
    EXPECT_EQ(3, std::count(calls.begin(), calls.end(), '\n')) << calls;
    peer.send(hl7("AFTER-1"));
    EXPECT_TRUE(contains(peer.receive(), "MSA|AA|AFTER-1"));
    EXPECT_TRUE(eventually([&] { return routeOfMessage("AFTER-1") == "Renamed"; }))
        << routeOfMessage("AFTER-1");
    for (uint16_t port : Ports) {
        LLPtestPeer other(port);
        EXPECT_TRUE(other.Connected) << port;
    }
}

TEST_F(KOVAformSenderThreads, ARouteInUseIsRefusedNamingItsFirstServerAndAnUnusedOneIsDeleted) {
    start({{"<i>Lab</i>&", "Local"}, {"Ward", "Local"}});
    const std::string before = state();
    EXPECT_TRUE(redirected(remove("1")));
    EXPECT_EQ("The route \"Local\" cannot be removed.<br>The encryptor \"&lt;i&gt;Lab&lt;/i&gt;&amp;\" is "
              "currently using it.",
              sessionError());
    EXPECT_EQ(before, state());
    EXPECT_EQ("Local Second", routes());

    Web.setSessionValue(Session, "ErrorMessage", "");
    EXPECT_TRUE(redirected(remove("2")));
    EXPECT_EQ("", sessionError());
    EXPECT_EQ("Local", savedRoutes());
    EXPECT_EQ("Local", routeMap());
    EXPECT_EQ("Local.xml", cpaFiles());
    EXPECT_EQ("", calls());
}

TEST_F(KOVAformSenderThreads, APlainGetOfTheDeleteLinkDeletesNothingAndShowsTheExpiredText) {
    startWithTwoServers();
    {
        COLlocker lock(KOVAconfigurationLock());
        Service->configuration().serverList().server(1).setRoute("Local");
    }
    const std::string before = state();
    EXPECT_TRUE(redirected(request({{"Action", "Delete"}, {"Index", "2"}}, {})));
    EXPECT_EQ(KOVAformRenderer::ExpiredText, sessionError());
    EXPECT_EQ(before, state());
    EXPECT_EQ("Local Second", routes());
}

TEST_F(KOVAformSenderThreads, AnIndexBeyondTheListFailsBeforeAnythingChanges) {
    startWithTwoServers();
    const std::string before = state();
    for (const char* index : {"3", "-1"}) {
        EXPECT_EQ(500, modify(index, {{"CpaName", "Other"}}).Status) << index;
        EXPECT_EQ(500, remove(index).Status) << index;
    }
    // The form itself refuses it too, where no page data looked the route up first.
    Tree.write("web/bareSenderRoute.html",
               "<?renderer=\"KOVAformSenderRenderer\" rendererInfo=\"senderRouteForm.tsl\"?>");
    const Values post = {{"Submit", "Save"},       {"FormToken", Token},         {"CpaName", "Other"},
                         {"ReceiverPartyId", "p"}, {"ReceiverHostAddress", "h"}, {"ReceiverPort", "1"}};
    for (const char* action : {"Modify", "Delete"}) {
        const Reply reply = request({{"Action", action}, {"Index", "3"}}, post, "bareSenderRoute.html");
        EXPECT_EQ(500, reply.Status) << action;
        EXPECT_EQ(0u, reply.Error.rfind("Failed  precondition", 0)) << action << ": " << reply.Error;
    }
    EXPECT_EQ(before, state());
    EXPECT_EQ("Local Second", routes());
}

TEST_F(KOVAformSenderThreads, AFailedRewriteKeepsTheChangeInMemoryUnsaved) {
    startWithTwoServers();
    const std::string saved = Tree.read("Configuration.xml");
    // A directory where the new route's CPA file goes stops the rewrite after the route map.
    std::filesystem::create_directory(Tree / "sender/CPA/Fresh.xml");
    const Reply reply = add({{"CpaName", "Fresh"}});
    EXPECT_EQ(500, reply.Status);
    EXPECT_NE("", reply.Error);
    EXPECT_EQ("Local Second Fresh", routes());
    EXPECT_EQ(saved, Tree.read("Configuration.xml"));
    EXPECT_EQ("", calls());
}

} // namespace
