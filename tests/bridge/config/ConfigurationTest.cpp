// Tests of the configuration tree: defaults, Configuration.xml, clients, servers and engines.
#include "AckEngineNoQsd.h"
#include "AckEngineQsd.h"
#include "COLtestSupport.h"
#include "ConfigurationTestSupport.h"

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using ConfigurationTest = ConfigurationFixture;

// Expects the same name "Client 1" whatever the client's place in the list, as setDefaults does
// not number the clients.
void expectClientDefaults(Client& client) {
    EXPECT_EQ("Client 1", str(client.name()));
    EXPECT_EQ(100u, client.pollTime());
    EXPECT_EQ("localhost", str(client.hostAddress()));
    EXPECT_EQ(5000u, client.hostPort());
    EXPECT_EQ(3000u, client.connectionTimeOut());
    EXPECT_EQ(10000u, client.ackTimeOut());
    EXPECT_EQ(10u, client.retryCount());
    // The cast checks the engine's concrete class as well as giving access to its QSD members. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    auto* engine = dynamic_cast<AckEngineQsd*>(&client.ackVerification());
    ASSERT_NE(nullptr, engine);
    EXPECT_EQ("ack_verify.qsd", str(engine->verificationQsdFileName()));
    EXPECT_EQ(1u, engine->verificationMode());
    EXPECT_EQ("", str(engine->ackMessage()));
    EXPECT_EQ("", str(engine->nackMessage()));
}

// The counterpart for servers. Its engine is of the same class as the client's, but has
// verification mode 0 where the client's has 1.
void expectServerDefaults(Server& server) {
    EXPECT_EQ("Server 1", str(server.name()));
    EXPECT_EQ(0u, server.pollTime());
    EXPECT_FALSE(server.waitForAckFromKOVAMS());
    EXPECT_EQ(5500u, server.port());
    EXPECT_FALSE(server.discardDuplicateMessages());
    EXPECT_EQ("LocalSender", str(server.route()));
    EXPECT_FALSE(server.encryption());
    EXPECT_FALSE(server.signature());
    EXPECT_EQ("", str(server.publicKeyLdapAddress()));
    EXPECT_EQ("", str(server.publicKeyLdapBaseDN()));
    EXPECT_EQ("", str(server.publicKeyLdapDN()));
    EXPECT_EQ("", str(server.certificateURL()));
    auto* engine = dynamic_cast<AckEngineQsd*>(&server.ackGeneration());
    ASSERT_NE(nullptr, engine);
    EXPECT_EQ("autoack.qsd", str(engine->generationQsdFileName()));
    EXPECT_EQ(0u, engine->verificationMode());
}

TEST_F(ConfigurationTest, DefaultsOfANewConfiguration) {
    Config().setDefaults();
    EXPECT_EQ(1u, Config().logLevel());
    EXPECT_FALSE(Config().showKovaMsLogs());
    ErrorMailerConfiguration& mailer = Config().errorMailer();
    EXPECT_FALSE(mailer.sendEmailOnErrorFlag());
    EXPECT_EQ("", str(mailer.outgoingMailServerAddress()));
    EXPECT_EQ(25u, mailer.outgoingMailServerPort());
    EXPECT_EQ("", str(mailer.emailUserName()));
    EXPECT_EQ("", str(mailer.emailPassword()));
    EXPECT_EQ("", str(mailer.senderEmailAddress()));
    EXPECT_EQ("", str(mailer.notifyErrorEmailAddressList()));
    EXPECT_EQ(0u, mailer.maximumEmailReportedError());
    EXPECT_EQ(0u, mailer.countOfErrorEmail());
    EXPECT_EQ("common/passwords", str(Config().kovaMs().passwordFile()));
    EXPECT_EQ("sender/outgoing/", str(Config().kovaMs().sender().outgoingDirectory()));
    // Defaults start the record id at 1, whereas a file without the attribute loads it as 0.
    EXPECT_EQ(1u, Config().serverList().recordId());
    EXPECT_EQ(0u, Config().clientList().countOfClient());
    EXPECT_EQ(0u, Config().serverList().countOfServer());

    Config().save();
    const std::string xml = fileBytes(Path);
    // Position 0 means that the root element opens the file, with no XML declaration before it.
    EXPECT_EQ(0u, xml.find("<Configuration LogLevel=\"1\"")) << xml;
    EXPECT_NE(std::string::npos, xml.find("<ServerList RecordId=\"1\">")) << xml;
    // The blank after "<Server" keeps "<ServerList" from matching. The client search has no blank,
    // so it also demands that an empty client list is left out, while the server list is written
    // even when empty.
    EXPECT_EQ(std::string::npos, xml.find("<Server ")) << xml;
    EXPECT_EQ(std::string::npos, xml.find("<Client")) << xml;
    // The members in their order.
    size_t at = 0;
    // Each search starts where the last match was found, so a part that stands earlier in the file
    // than its predecessor is not found and the test stops.
    for (const char* part : {"<ErrorMailer SendEmailOnErrorFlag=", "OutgoingMailServerPort=\"25\"",
                             "CountOfErrorEmail=", "<KovaMs ", "<ServerList "}) {
        at = xml.find(part, at);
        ASSERT_NE(std::string::npos, at) << part << " in " << xml;
    }
}

TEST_F(ConfigurationTest, DefaultsResetClientsAndServersAndKeepTheirNumber) {
    // Set before setDefaults and expected unchanged after it: this flag is not among the values
    // that get reset.
    Config().setShowKovaMsLogs(true);
    for (const char* name : {"A", "B"}) {
        Client& client = Config().clientList().addClient();
        client.setName(name);
        client.setHostPort(1);
        Server& server = Config().serverList().addServer();
        server.setName(name);
        // Gives each server the other engine class, so the reset has to bring back the class of
        // the engine as well as its values.
        server.setAckGenerationType(AckEngineNoQsd::type());
    }
    Config().serverList().setRecordId(900);
    // Resets the existing clients and servers in place. Two of each remain, and both must look
    // like new ones.
    Config().setDefaults();
    EXPECT_TRUE(Config().showKovaMsLogs());
    EXPECT_EQ(1u, Config().serverList().recordId());
    ASSERT_EQ(2u, Config().clientList().countOfClient());
    ASSERT_EQ(2u, Config().serverList().countOfServer());
    for (uint32_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        expectClientDefaults(Config().clientList().client(index));
        expectServerDefaults(Config().serverList().server(index));
    }
}

// Loading does not fill gaps with the values of setDefaults. A missing number reads as 0 and a
// missing text as empty: the log level becomes 0, not 1, and the route is empty, not
// "LocalSender".
TEST_F(ConfigurationTest, AHandWrittenFileLoadsAsItStands) {
    // No LogLevel, a client without PollTime, a port above 16 bits, engines of both types.
    Directory.write(
        "Configuration.xml",
        "<Configuration ShowKovaMsLogs=\"true\">\r\n"
        "   <ClientList>\r\n"
        "      <Client Name=\"Lab\" HostAddress=\"10.1.2.3\" HostPort=\"70000\">\r\n"
        "         <AckVerification TRE:PolymorphicType=\"AckEngineNoQsd\" VerificationMode=\"2\"/>\r\n"
        "      </Client>\r\n"
        "   </ClientList>\r\n"
        "   <ServerList>\r\n"
        "      <Server Name=\"Ward\" Port=\"2575\">\r\n"
        "         <AckGeneration TRE:PolymorphicType=\"AckEngineQsd\" GenerationQsdFileName=\"g.qsd\"/>\r\n"
        "      </Server>\r\n"
        "   </ServerList>\r\n"
        "</Configuration>\r\n");
    Config().load();
    EXPECT_EQ(0u, Config().logLevel());
    EXPECT_TRUE(Config().showKovaMsLogs());
    EXPECT_EQ(0u, Config().serverList().recordId());
    ASSERT_EQ(1u, Config().clientList().countOfClient());
    Client& client = Config().clientList().client(0);
    EXPECT_EQ("Lab", str(client.name()));
    EXPECT_EQ(0u, client.pollTime());
    // Cut to 16 bits, 70000 would come back as 4464. The number must survive both this load and
    // the save further down.
    EXPECT_EQ(70000u, client.hostPort());
    auto* verification = dynamic_cast<AckEngineNoQsd*>(&client.ackVerification());
    ASSERT_NE(nullptr, verification);
    EXPECT_EQ(2u, verification->verificationMode());
    // With this engine and mode 2, even two texts that are no messages give 0.
    EXPECT_EQ(0u, verification->verifyAck("anything", "else"));
    ASSERT_EQ(1u, Config().serverList().countOfServer());
    Server& server = Config().serverList().server(0);
    EXPECT_EQ(2575u, server.port());
    EXPECT_EQ("", str(server.route()));
    auto* generation = dynamic_cast<AckEngineQsd*>(&server.ackGeneration());
    ASSERT_NE(nullptr, generation);
    EXPECT_EQ("g.qsd", str(generation->generationQsdFileName()));
    // The path is what the fixture set before loading, and reading the file does not change it.
    EXPECT_EQ(Path, str(Config().path()));

    Config().save();
    EXPECT_NE(std::string::npos, fileBytes(Path).find("HostPort=\"70000\""));
}

TEST_F(ConfigurationTest, SaveLoadSaveGivesTheSameBytes) {
    Config().setDefaults();
    Config().setLogLevel(3);
    Client& client = Config().clientList().addClient();
    client.setDefaults();
    // The name holds characters that must be escaped inside an attribute, so it tests writing and
    // reading together.
    client.setName("Lab <&> \"one\"");
    client.setAckVerificationType(AckEngineNoQsd::type());
    // This client keeps the default engine, which puts both engine classes into one list. Loading
    // must choose the class for each client separately.
    Config().clientList().addClient().setDefaults();
    Server& server = Config().serverList().addServer();
    server.setDefaults();
    server.setWaitForAckFromKOVAMS(true);
    Config().serverList().setRecordId(41);
    Config().kovaMs().sender().addSenderRoute().setCpaName("LocalSender");
    Config().errorMailer().setNotifyErrorEmailAddressList("a@example.org,b@example.org");
    Config().save();
    const std::string first = fileBytes(Path);
    EXPECT_EQ(std::string::npos, first.find(Directory.path())) << "the path is never written";

    // The tree is read from the first file, then pointed at a second one before saving. Equal
    // bytes show that nothing was lost, added or reordered on the way.
    auto other = loaded(Path);
    other->Record.setPath((Directory / "Second.xml").c_str());
    other->Record.save();
    EXPECT_EQ(first, fileBytes(Directory / "Second.xml"));
    EXPECT_EQ(3u, other->Record.logLevel());
    EXPECT_EQ("Lab <&> \"one\"", str(other->Record.clientList().client(0).name()));
    EXPECT_NE(nullptr,
              dynamic_cast<AckEngineNoQsd*>(&other->Record.clientList().client(0).ackVerification()));
    EXPECT_NE(nullptr, dynamic_cast<AckEngineQsd*>(&other->Record.clientList().client(1).ackVerification()));
    EXPECT_EQ(41u, other->Record.serverList().recordId());
    EXPECT_TRUE(other->Record.serverList().server(0).waitForAckFromKOVAMS());
}

// Sizes at exact multiples of 1024 are the edge case for a reader that works in blocks, where the
// last block is full and no short one follows.
TEST_F(ConfigurationTest, AFileWhoseSizeIsAMultipleOf1024LoadsWhole) {
    for (size_t size : {1024u, 2048u, 3072u}) {
        SCOPED_TRACE(size);
        const std::string head = "<Configuration LogLevel=\"2\">";
        const std::string tail = "<ServerList RecordId=\"77\"/></Configuration>";
        // Blanks fill the gap between the parts: for 1024 bytes, 28 of head and 43 of tail leave
        // 953. The record id stands at the very end, so losing the last block would show.
        Directory.write("Configuration.xml",
                        head + std::string(size - head.size() - tail.size(), ' ') + tail);
        ASSERT_EQ(size, fileBytes(Path).size());
        auto tree = loaded(Path);
        EXPECT_EQ(2u, tree->Record.logLevel());
        EXPECT_EQ(77u, tree->Record.serverList().recordId());
    }
}

// Three ways to fail: a root element with the wrong name, a root that is never closed, and a file
// that is gone. Each must reach the caller as an error instead of leaving an empty tree behind.
TEST_F(ConfigurationTest, ReadErrorsPassToTheCaller) {
    Directory.write("Configuration.xml", "<Config LogLevel=\"2\"/>");
    // Result 0 means that the message begins with this text. For the other two cases only some
    // message is required.
    EXPECT_EQ(0u, errorOf([&] { Config().load(); }).find("xml error on line 1 column"));
    Directory.write("Configuration.xml", "<Configuration LogLevel=\"2\">");
    EXPECT_NE("", errorOf([&] { loaded(Path); }));
    ::unlink(Path.c_str());
    EXPECT_NE("", errorOf([&] { loaded(Path); }));
}

// Swapping the type replaces the engine object, so a reference or pointer to the old engine must
// not be used afterwards. The saved type attribute has to follow the swap, because loading picks
// the class by it.
TEST_F(ConfigurationTest, SwappedEnginesAreSavedUnderTheirNewType) {
    Config().setDefaults();
    Client& client = Config().clientList().addClient();
    client.setDefaults();
    Server& server = Config().serverList().addServer();
    server.setDefaults();

    client.setAckVerificationType(AckEngineNoQsd::type());
    server.setAckGenerationType(AckEngineNoQsd::type());
    ASSERT_NE(nullptr, dynamic_cast<AckEngineNoQsd*>(&client.ackVerification()));
    ASSERT_NE(nullptr, dynamic_cast<AckEngineNoQsd*>(&server.ackGeneration()));
    // The new engine starts from its own defaults, not from the old engine's values.
    EXPECT_EQ(0u, client.ackVerification().verificationMode());
    // The two classes differ in their defaults: the engine with QSD files starts with empty
    // message texts, this one with DefaultAckMessage.
    EXPECT_EQ(AckEngine::DefaultAckMessage, str(client.ackVerification().ackMessage()));
    Config().save();
    std::string xml = fileBytes(Path);
    EXPECT_NE(std::string::npos, xml.find("<AckVerification TRE:PolymorphicType=\"AckEngineNoQsd\"")) << xml;
    EXPECT_NE(std::string::npos, xml.find("<AckGeneration TRE:PolymorphicType=\"AckEngineNoQsd\"")) << xml;
    // The file name belonged to the replaced engine and must not linger in the saved client.
    EXPECT_EQ(std::string::npos, xml.find("ack_verify.qsd")) << xml;

    server.setAckGenerationType(AckEngineQsd::type());
    // The static cast is valid only because the line before has just installed this class.
    static_cast<AckEngineQsd&>(server.ackGeneration()).setGenerationQsdFileName("mine.qsd");
    Config().save();
    xml = fileBytes(Path);
    EXPECT_NE(std::string::npos, xml.find("<AckGeneration TRE:PolymorphicType=\"AckEngineQsd\"")) << xml;
    auto tree = loaded(Path);
    auto* engine = dynamic_cast<AckEngineQsd*>(&tree->Record.serverList().server(0).ackGeneration());
    ASSERT_NE(nullptr, engine);
    EXPECT_EQ("mine.qsd", str(engine->generationQsdFileName()));

    // Client is a type of the tree but not an engine, so the swap must be refused by the
    // precondition.
    expectPrecondition("pEngine != 0", [&] { client.setAckVerificationType(Client::type()); });
}

// Removal closes the gap and keeps the order, so an index held from before now means the next
// entry, or none.
TEST_F(ConfigurationTest, RemovingTheFirstOfThreeMovesTheOthersForward) {
    for (const char* name : {"first", "second", "third"}) {
        Config().serverList().addServer().setName(name);
        Config().clientList().addClient().setName(name);
    }
    Config().serverList().removeServer(0);
    Config().clientList().removeClient(0);
    ASSERT_EQ(2u, Config().serverList().countOfServer());
    ASSERT_EQ(2u, Config().clientList().countOfClient());
    EXPECT_EQ("second", str(Config().serverList().server(0).name()));
    EXPECT_EQ("third", str(Config().serverList().server(1).name()));
    EXPECT_EQ("second", str(Config().clientList().client(0).name()));
    EXPECT_EQ("third", str(Config().clientList().client(1).name()));
    // Index 2 was valid before the removal. Now it must raise an error rather than return a stale
    // entry.
    EXPECT_NE("", errorOf([&] { Config().serverList().server(2); }));
    EXPECT_NE("", errorOf([&] { Config().clientList().client(2); }));
}

TEST_F(ConfigurationTest, TheFileIsPrivate) {
    Config().setDefaults();
    Config().save();
    struct stat status = {};
    ASSERT_EQ(0, ::stat(Path.c_str(), &status));
    // The mask drops the file type bits of st_mode and leaves the permissions: read and write for
    // the owner, nothing for others.
    EXPECT_EQ(0600u, status.st_mode & 0777);
    ::chmod(Path.c_str(), 0644);
    // The mode was widened to 0644 just before. Saving over an existing file must bring back 0600,
    // not inherit the old mode.
    Config().save();
    ASSERT_EQ(0, ::stat(Path.c_str(), &status));
    EXPECT_EQ(0600u, status.st_mode & 0777);
}

// A save cut short at any moment leaves a file that loads, whole: the old one or the new.
TEST_F(ConfigurationTest, ASaverKilledMidwayLeavesAWholeFile) {
    // A whole file must exist before the first fork, since the child may be killed before it saves
    // anything.
    Config().setDefaults();
    Config().clientList().addClient().setDefaults();
    Config().save();
    for (int delay : {3, 11, 29}) {
        // The child works on its own copy of the tree. Its changes reach the parent only through
        // the file, which is what the test wants to look at.
        const pid_t child = ::fork();
        ASSERT_NE(-1, child);
        if (child == 0) {
            // The loop has no exit, so the child never returns into the test framework or runs the
            // fixture's cleanup on the shared directory. Only the kill ends it.
            for (unsigned round = 1;; ++round) {
                // The round goes into the file twice, as the log level and within the name, so a
                // mixture of two saves would contradict itself.
                Config().setLogLevel(round);
                // Files of different sizes, so that a torn write could not pass for a whole one.
                Config().clientList().client(0).setName(COLstring(round % 500 + 1, 'x') +
                                                        std::to_string(round).c_str());
                Config().save();
            }
        }
        ::usleep(delay * 1000);
        ::kill(child, SIGKILL);
        int status = 0;
        // Waiting here makes sure that the child is gone before the file is read. The next check
        // confirms that it died by the signal and did not stop by itself.
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status));

        auto tree = loaded(Path);
        const unsigned round = tree->Record.logLevel();
        const std::string name = str(tree->Record.clientList().client(0).name());
        // Log level 1 alone could also be the child's first round, whose name would be "xx1". The
        // name tells the two apart.
        if (round == 1 && name == "Client 1") {
            continue; // the child had not saved yet
        }
        // The expected name is rebuilt from the loaded log level. Round 499 gives 500 letters and
        // "499", round 500 a single letter and "500".
        EXPECT_EQ(std::string(round % 500 + 1, 'x') + std::to_string(round), name);
    }
}

} // namespace
