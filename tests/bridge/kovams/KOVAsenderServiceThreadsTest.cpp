// Tests of the sender's controller in a copied installation tree, where kovams-tool plays the
// sender's service wrapper and `net`.
#include "KOVAmsServiceTestSupport.h"
#include "SenderConfigurationFiles.h"

#include <filesystem>

namespace {

using KOVAsenderServiceThreads = KOVAmsServiceTest;

} // namespace

TEST_F(KOVAsenderServiceThreads, InstallMakesTheDirectoriesAndInstallsTheService) {
    Installed = true;
    Sender->senderInstall();

    for (const char* directory :
         {"sender", "sender/filedescriptors", "sender/outgoing", "sender/filesend_acks", "sender/processed",
          "sender/incoming", "sender/logs", "sender/CPA", "sender/signingcerts", "sender/temp"}) {
        EXPECT_TRUE(isDirectory(Tree / directory)) << directory;
    }
    const std::string call = "client.exe\t-install\tKOVA MS Client\t" +
                             Tree / "jdk1.4/jre/bin/server/jvm.dll" +
                             "\t-Djava.class.path=.\t-start\torg.kova.ms.service.ServiceSpawner\t-params\t" +
                             Tree / "sender/sender.xml" + "\n";
    EXPECT_EQ(call, calls());
    EXPECT_NE(std::string::npos, log().find("KOVA MS Sender: Installing KOVA MS Sender\r\n")) << log();
    EXPECT_EQ(unsigned(PLT_SERVICE_STOPPED), state("KOVA-MS-Client"));

    // Installed already: still no error, and the directories are made again.
    std::filesystem::remove_all(Tree / "sender");
    Sender->senderInstall();
    EXPECT_TRUE(isDirectory(Tree / "sender/temp"));
    EXPECT_EQ(call + call, calls());
}

TEST_F(KOVAsenderServiceThreads, DirectoriesAreMadeInTheirOrderUpToTheFirstThatCannotBe) {
    Tree.write("blocked", "a file, not a directory");
    Configuration.sender().setAckDirectory("blocked/ack/");
    EXPECT_NE("<no error>", errorOf([&] { Sender->senderInstall(); }));
    EXPECT_TRUE(isDirectory(Tree / "sender/filedescriptors"));
    EXPECT_TRUE(isDirectory(Tree / "sender/outgoing"));
    EXPECT_FALSE(isDirectory(Tree / "sender/processed")) << "comes after the acknowledgements";
    EXPECT_EQ("", calls());
}

TEST_F(KOVAsenderServiceThreads, AServiceThatIsNotInstalledCannotStartAndStopsWithoutError) {
    EXPECT_EQ("KOVA MS Sender could not start:\nThe service name is invalid.\n (80000500)",
              errorOf([&] { Sender->senderStart(); }));
    EXPECT_EQ("<no error>", errorOf([&] { Sender->senderStop(); }));
    EXPECT_EQ("<no error>", errorOf([&] { Sender->senderUninstall(); }));
    EXPECT_EQ("net\tstart\tKOVA MS Client\nnet\tstop\tKOVA MS Client\nnet\tstop\tKOVA MS Client\n"
              "client.exe\t-uninstall\tKOVA MS Client\n",
              calls());
    for (const char* line :
         {"KOVA MS Sender: Starting KOVA MS Sender\r\n", "KOVA MS Sender: Stopping KOVA MS Sender\r\n",
          "KOVA MS Sender: Uninstalling KOVA MS Sender\r\n"}) {
        EXPECT_NE(std::string::npos, log().find(line)) << line;
    }
}

TEST_F(KOVAsenderServiceThreads, UpdatingTheRoutesWithoutRestartRunsNoCommand) {
    addSenderRoute("Old");
    Sender->updateRoutes(false);
    ASSERT_FALSE(Tree.read("sender/CPA/Old.xml").empty());
    Configuration.sender().removeSenderRoute(0);
    addSenderRoute("ToB");
    Tree.write("sender/CPA/notes.txt", "kept");

    Sender->updateRoutes(false);
    EXPECT_EQ("<RouteMap>\n\t<Route>\n\t\t<Name>ToB</Name>\n\t\t<Cpa>ToB</Cpa>\n\t</Route>\n</RouteMap>\n",
              Tree.read("sender/routemap.xml"));
    EXPECT_FALSE(std::filesystem::exists(Tree / "sender/CPA/Old.xml"));
    EXPECT_FALSE(Tree.read("sender/CPA/ToB.xml").empty());
    EXPECT_EQ("kept", Tree.read("sender/CPA/notes.txt"));
    EXPECT_EQ("", calls());
    EXPECT_NE(std::string::npos, log().find("KOVA MS Sender: Updating the route map file.\r\n")) << log();
}

TEST_F(KOVAsenderServiceThreads, StartsAndStopsThroughNetAndRestartsOnARouteUpdate) {
    Installed = true;
    Sender->senderInstall();
    senderWriteConfigFile(Configuration.sender());
    addSenderRoute("ToB");
    Sender->updateRoutes(false);
    const std::string installed = calls();

    Sender->senderStart();
    EXPECT_EQ(unsigned(PLT_SERVICE_RUNNING), state("KOVA-MS-Client"));
    EXPECT_EQ("<no error>", errorOf([&] { Sender->senderStart(); })) << "already started";

    Configuration.sender().senderRoute(0).setReceiverPort(9443);
    Sender->updateRoutes(true);
    EXPECT_NE(std::string::npos, Tree.read("sender/CPA/ToB.xml").find(":9443/"));
    EXPECT_EQ(unsigned(PLT_SERVICE_RUNNING), state("KOVA-MS-Client"));

    Sender->senderStop();
    EXPECT_EQ(unsigned(PLT_SERVICE_STOPPED), state("KOVA-MS-Client"));
    Sender->senderUninstall();
    Installed = false;
    EXPECT_EQ(0u, state("KOVA-MS-Client"));

    EXPECT_EQ(installed +
                  startAndStopCalls("KOVA MS Client", "sender\t" + Tree / "sender/sender.xml", "client.exe"),
              calls());
}
