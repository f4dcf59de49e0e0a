// KOVAformQsdFileThreadsTest.cpp - the QSD file fields of the server and client forms, posted
// through the page handler over a service in a temporary installation tree: only a stored regular
// file of at most 1 MiB that is none of the service's own passes, and a name found only beside the
// executable is taken and loaded by the started server's engine.
#include "AckEngineQsd.h"
#include "KOVAformServiceTestSupport.h"
#include "Server.h"
#include "ServerList.h"
#include "TestFreePort.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const Seed = "<Configuration LogLevel=\"3\">\n"
                         "  <KovaMs>\n"
                         "    <Sender LdapKeyRetrieval=\"false\">\n"
                         "      <SenderRoute CpaName=\"Local\"/>\n"
                         "    </Sender>\n"
                         "  </KovaMs>\n"
                         "</Configuration>\n";

class KOVAformQsdFileThreads : public KOVAformServiceTest {
protected:
    void SetUp() override {
        KOVAformServiceTest::SetUp();
        loadService(Seed);
        openSession();
    }

    /// Adds a server whose engine takes the QSD file named.
    FormReply addServer(const std::string& qsd, uint16_t port = 1) {
        return requestPage("editEncryptor.html", {{"Action", "Add"}},
                           submitted({{"Name", "New"},
                                      {"Port", std::to_string(port)},
                                      {"Route", "Local"},
                                      {"UseQsdFile", "AckEngineQsd"},
                                      {"GenerationQsdFile", qsd}}));
    }
    /// Adds a client whose engine verifies with the QSD file named.
    FormReply addClient(const std::string& qsd) {
        return requestPage("editDecryptor.html", {{"Action", "Add"}},
                           submitted(clientFields(), {{"HostPort", "1"},
                                                      {"UseQsdFile", "AckEngineQsd"},
                                                      {"VerificationMode", "1"},
                                                      {"VerificationQsdFile", qsd}}));
    }
};

TEST_F(KOVAformQsdFileThreads, BothFormsRefuseWhatIsNoStoredFileOrIsTheServicesOwn) {
    ASSERT_EQ(0, mkfifo((Tree / "waiting.qsd").c_str(), 0600));
    ASSERT_EQ(0, symlink("/proc/self/environ", (Tree / "environ.qsd").c_str()));
    ASSERT_EQ(0, symlink((Tree / "ConfigurationKey").c_str(), (Tree / "key.qsd").c_str()));
    Tree.write("ConfigurationKey", "not a definition");
    const std::string refused[] = {
        // No writer: a form that opened it to read would hang here.
        Tree / "waiting.qsd", "waiting.qsd",        "/dev/zero",
        "environ.qsd",        Tree / "environ.qsd", Tree / "Configuration.xml",
        "Configuration.xml",  "Installation.conf",  "key.qsd",
    };
    const std::string before = Tree.read("Configuration.xml");
    for (const std::string& qsd : refused) {
        const FormReply server = addServer(qsd);
        EXPECT_EQ(200, server.Status) << qsd << server.Error;
        EXPECT_EQ("<b>ACK Generation QSD File</b>: The file cannot be found.", server.PostedError) << qsd;
        const FormReply client = addClient(qsd);
        EXPECT_EQ(200, client.Status) << qsd << client.Error;
        EXPECT_EQ("<b>ACK Verification QSD File</b>: File cannot be found.", client.PostedError) << qsd;
    }
    EXPECT_EQ(before, Tree.read("Configuration.xml"));
    EXPECT_EQ(0u, Service->serverManager().listenerCount());
}

TEST_F(KOVAformQsdFileThreads, BothFormsSayWhenAStoredFileIsPastTheBoundAndTakeOneAtIt) {
    Tree.write("large.qsd", std::string(AckEngineQsd::MaxQsdFileBytes + 1, '#'));
    Tree.write("bound.qsd", std::string(AckEngineQsd::MaxQsdFileBytes, '#'));
    for (const std::string& qsd : {std::string("large.qsd"), Tree / "large.qsd"}) {
        const FormReply server = addServer(qsd);
        EXPECT_EQ("<b>ACK Generation QSD File</b>: The file is larger than 1 MiB.", server.PostedError)
            << qsd;
        const FormReply client = addClient(qsd);
        EXPECT_EQ("<b>ACK Verification QSD File</b>: File is larger than 1 MiB.", client.PostedError) << qsd;
    }
    EXPECT_TRUE(redirected(addServer("bound.qsd", freeLocalPort())));
    EXPECT_TRUE(redirected(addClient("bound.qsd")));
}

TEST_F(KOVAformQsdFileThreads, ANameFoundOnlyBesideTheExecutableIsTakenAndLoadedByTheServer) {
    Tree.write("only-here.qsd", Tree.read("autoack.qsd"));
    ASSERT_NE(0, access("only-here.qsd", F_OK)) << "the working directory holds it too";
    ASSERT_TRUE(redirected(addServer("only-here.qsd", freeLocalPort())));
    EXPECT_TRUE(contains(Tree.read("Configuration.xml"), "GenerationQsdFileName=\"only-here.qsd\""));
    ASSERT_EQ(1u, Service->serverManager().listenerCount());

    // The started server's own engine, its library loaded by the start, builds the acknowledgement
    // from that file: a definition that failed to load would give the fixed NACK.
    COLlocker lock(KOVAconfigurationLock());
    auto& engine =
        dynamic_cast<AckEngineQsd&>(Service->configuration().serverList().server(0).ackGeneration());
    const std::string ack = str(engine.generateAck("MSH|^~\\&|SA|SF|RA|RF|TS||ADT^A01|MSG1|P|2.4\r"));
    EXPECT_NE(std::string::npos, ack.find("||ACK|AMSG1|P|2.4\rMSA|AA|MSG1")) << ack;

    ASSERT_TRUE(redirected(addClient("only-here.qsd")));
}

} // namespace
