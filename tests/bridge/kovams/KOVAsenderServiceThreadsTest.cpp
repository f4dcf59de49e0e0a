// Tests of the sender's controller in a copied installation tree, where kovams-tool plays the
// sender's service wrapper and `net`.
#include "KOVAmsServiceTestSupport.h"
#include "SenderConfigurationFiles.h"
#include "fileDescriptor.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using KOVAsenderServiceThreads = KOVAmsServiceTest;

} // namespace

// Drives the sender's controller through install, start, route updates, stop and uninstall, and
// compares the files, the logged calls and the state of the unit with what is expected. Routes are
// changed in the shared configuration first and reach the disk only through updateRoutes or
// updateRenamedRoute, so the tests make these calls in that order. The last tests cover starts and
// stops from two threads and the renaming of a route while descriptors still wait. Tests that
// install the service set the fixture's flag beforehand, so that it is removed even after a
// failure.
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
    // "blocked" is a file, so no directory can be made below it. The install makes filedescriptors
    // and outgoing, fails at the acknowledgements, and reaches neither processed nor the wrapper.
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
    // The second stop belongs to senderUninstall, which stops the service before it calls the
    // wrapper.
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
    // This first update only creates Old.xml, so that the next one has an outdated file to remove.
    Sender->updateRoutes(false);
    ASSERT_FALSE(Tree.read("sender/CPA/Old.xml").empty());
    Configuration.sender().removeSenderRoute(0);
    addSenderRoute("ToB");
    Tree.write("sender/CPA/notes.txt", "kept");

    Sender->updateRoutes(false);
    // The route map is written anew from the configured routes, so no trace of Old may remain in
    // it.
    EXPECT_EQ("<RouteMap>\n\t<Route>\n\t\t<Name>ToB</Name>\n\t\t<Cpa>ToB</Cpa>\n\t</Route>\n</RouteMap>\n",
              Tree.read("sender/routemap.xml"));
    EXPECT_FALSE(std::filesystem::exists(Tree / "sender/CPA/Old.xml"));
    EXPECT_FALSE(Tree.read("sender/CPA/ToB.xml").empty());
    // The clean-up takes the CPA file of the removed route but leaves a file in that directory
    // that belongs to no route.
    EXPECT_EQ("kept", Tree.read("sender/CPA/notes.txt"));
    EXPECT_EQ("", calls());
    EXPECT_NE(std::string::npos, log().find("KOVA MS Sender: Updating the route map file.\r\n")) << log();
}

TEST_F(KOVAsenderServiceThreads, StartsAndStopsThroughNetAndRestartsOnARouteUpdate) {
    Installed = true;
    Sender->senderInstall();
    senderWriteConfigFile(Configuration.sender());
    addSenderRoute("ToB");
    // Writes the route files without a command, so the calls saved below hold nothing but the
    // install.
    Sender->updateRoutes(false);
    const std::string installed = calls();

    Sender->senderStart();
    EXPECT_EQ(unsigned(PLT_SERVICE_RUNNING), state("KOVA-MS-Client"));
    EXPECT_EQ("<no error>", errorOf([&] { Sender->senderStart(); })) << "already started";

    // The new port is only in the configuration until updateRoutes writes it into ToB.xml and
    // restarts the service, which leaves it running again.
    Configuration.sender().senderRoute(0).setReceiverPort(9443);
    Sender->updateRoutes(true);
    EXPECT_NE(std::string::npos, Tree.read("sender/CPA/ToB.xml").find(":9443/"));
    EXPECT_EQ(unsigned(PLT_SERVICE_RUNNING), state("KOVA-MS-Client"));

    Sender->senderStop();
    EXPECT_EQ(unsigned(PLT_SERVICE_STOPPED), state("KOVA-MS-Client"));
    Sender->senderUninstall();
    Installed = false;
    EXPECT_EQ(0u, state("KOVA-MS-Client"));

    // The host's arguments differ from the receiver's: the sender is given its configuration file,
    // the receiver its Tomcat directory.
    EXPECT_EQ(installed +
                  startAndStopCalls("KOVA MS Client", "sender\t" + Tree / "sender/sender.xml", "client.exe"),
              calls());
}

TEST_F(KOVAsenderServiceThreads, StartsAndStopsFromTwoThreadsTakeTurns) {
    // A form may restart the sender while the service's thread is still starting it.
    Installed = true;
    Sender->senderInstall();
    senderWriteConfigFile(Configuration.sender());
    addSenderRoute("ToB");
    Sender->updateRoutes(false);
    std::mutex guard;
    std::vector<std::string> errors;
    // Both threads report here, so the lock guards the vector that they share.
    const auto record = [&](const std::string& error) {
        std::lock_guard<std::mutex> lock(guard);
        if (error != "<no error>") {
            errors.push_back(error);
        }
    };
    // Five starts run against five stops in no fixed order. A start may meet a running service and
    // a stop a stopped one, and neither counts as an error, so anything recorded comes from the
    // two getting in each other's way.
    std::thread starter([&] {
        for (int round = 0; round < 5; ++round) {
            record(errorOf([&] { Sender->senderStart(); }));
        }
    });
    for (int round = 0; round < 5; ++round) {
        record(errorOf([&] { Sender->senderStop(); }));
    }
    // The vector is read without the lock below, which is sound only once the other thread has
    // ended.
    starter.join();
    EXPECT_EQ(std::vector<std::string>{}, errors);
    // The last call of the race may have been a start, so one more stop brings the service to a
    // known state.
    Sender->senderStop();
    EXPECT_EQ(unsigned(PLT_SERVICE_STOPPED), state("KOVA-MS-Client"));
}

TEST_F(KOVAsenderServiceThreads, ARenamedRouteTakesTheDescriptorsStillWaitingUnderItsOldName) {
    // Not installed, so that no sender takes the descriptors: the start after the files fails.
    addSenderRoute("Old");
    // Added second, so that Old keeps index 0, the index used for the renaming below.
    addSenderRoute("Other");
    Sender->updateRoutes(false);

    fileDescriptorValues waiting;
    waiting.recordId = 7;
    waiting.payloadFile = (Tree / "sender/outgoing/Old.7").c_str();
    waiting.routeInfo = "Old";
    waiting.acknowledgementFile = "Old.7";
    const std::string directory = Tree / "sender/filedescriptors/";
    fileDescriptorSave((directory + "Old.7.xml").c_str(), waiting);
    // A copy that differs in routeInfo alone and still names the payload Old.7. It must stay
    // unchanged, which shows that the route decides and not the other members.
    fileDescriptorValues other = waiting;
    other.routeInfo = "Other";
    fileDescriptorSave((directory + "Other.8.xml").c_str(), other);
    // Not descriptors of ours to mend: a foreign file and one still being written.
    Tree.write("sender/filedescriptors/notes.xml", "<notes>Old</notes>");
    Tree.write("sender/filedescriptors/.Old.9.xml.tmp", "<fileDescriptor>");
    const std::string otherText = Tree.read("sender/filedescriptors/Other.8.xml");

    // The configuration must carry the new name already, because the files are written from it;
    // the old name is passed along to find the waiting descriptors.
    Configuration.sender().senderRoute(0).setCpaName("New");
    EXPECT_EQ("KOVA MS Sender could not start:\nThe service name is invalid.\n (80000500)",
              errorOf([&] { Sender->updateRenamedRoute("Old", "New"); }));

    // Only the route changes. The descriptor keeps its file name, its payload and its
    // acknowledgement name, all of which still say Old.
    fileDescriptorValues carried = waiting;
    carried.routeInfo = "New";
    EXPECT_EQ(std::string(fileDescriptorText(carried).c_str()), Tree.read("sender/filedescriptors/Old.7.xml"));
    EXPECT_EQ(otherText, Tree.read("sender/filedescriptors/Other.8.xml"));
    EXPECT_EQ("<notes>Old</notes>", Tree.read("sender/filedescriptors/notes.xml"));
    EXPECT_EQ("<fileDescriptor>", Tree.read("sender/filedescriptors/.Old.9.xml.tmp"));
    EXPECT_NE(std::string::npos, Tree.read("sender/routemap.xml").find("<Name>New</Name>"));
    EXPECT_FALSE(std::filesystem::exists(Tree / "sender/CPA/Old.xml"));
    // The stop is harmless for a service that is not installed, so the files are still updated;
    // the start after them gives the error expected above.
    EXPECT_EQ("net\tstop\tKOVA MS Client\nnet\tstart\tKOVA MS Client\n", calls());
    // Stopped before the files changed, started after them.
    const std::string text = log();
    const std::string carrying = "KOVA MS Sender: Giving the file descriptor the route New: ";
    const size_t carriedOver = text.find(carrying);
    ASSERT_NE(std::string::npos, carriedOver) << text;
    EXPECT_LT(text.find("KOVA MS Sender: Stopping KOVA MS Sender"), carriedOver);
    // The search begins at the carried descriptor, because the first updateRoutes logged the same
    // kind of line earlier. The order shown is stop, descriptors, CPA files, start.
    EXPECT_LT(text.find("KOVA MS Sender: Creating the CPA file: ", carriedOver),
              text.find("KOVA MS Sender: Starting KOVA MS Sender"));
    EXPECT_EQ(std::string::npos, text.find(carrying, carriedOver + 1)) << "only one descriptor named Old";
}
