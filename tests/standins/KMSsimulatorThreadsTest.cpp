// The simulator of KOVA MS's file exchange under its service hosts: both services started with
// `net start` in a copied installation tree, a message handed over as the service hands it over,
// and both stopped with `net stop`.
#include "KMSsimulatorFiles.h"
#include "KMStestRun.h"
#include "TestInstallationTree.h"
#include "TestLoopback.h"
#include "TestPlatformRoot.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using KMStest::Result;
using Words = std::vector<std::string>;

namespace {

// Waits up to 20 s for the file to exist.
bool appears(const std::string& path) {
    for (int i = 0; i < 2000 && !std::filesystem::exists(path); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::filesystem::exists(path);
}

// Today's KOVA MS log file name.
std::string logName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char name[32];
    std::strftime(name, sizeof name, "log.%Y%m%d.txt", &local);
    return name;
}

// Stops both services however the test ends, before the tree and the platform root go.
struct StopServices {
    ~StopServices() {
        for (const char* service : {"KOVA MS Client", "Jakarta Tomcat"}) {
            KMStest::run("net", {"stop", service});
        }
    }
};

} // namespace

TEST(KMSsimulatorThreads, AMessageGoesFromTheSenderToTheReceiverBetweenNetStartAndNetStop) {
    TestPlatformRoot root;
    TestInstallationTree tree;
    StopServices stopAtEnd;
    uint16_t port = 0;
    ::close(listenLocal(&port));
    KMStest::writeSenderFiles(tree, port);
    KMStest::writeReceiverFiles(tree, port);
    const std::string home = tree / "tomcat4.0.4";
    ASSERT_EQ(0u, KMStest::run(tree / "tomcat4.0.4/bin/tomcat.exe",
                               {"-install", "Jakarta Tomcat", tree / "jdk1.4/jre/bin/server/jvm.dll",
                                "-Djava.class.path=" + home + "/bin/bootstrap.jar", "-Dcatalina.home=" + home,
                                "-start", "org.apache.catalina.startup.Bootstrap", "-params", "start"})
                      .Code);
    ASSERT_EQ(0u, KMStest::run(tree / "jdk1.4/bin/client.exe",
                               {"-install", "KOVA MS Client", tree / "jdk1.4/jre/bin/server/jvm.dll",
                                "-Djava.class.path=.", "-start", "org.kova.ms.service.ServiceSpawner",
                                "-params", tree / "sender/sender.xml"})
                      .Code);

    for (const char* service : {"Jakarta Tomcat", "KOVA MS Client"}) {
        const Result started = KMStest::run("net", {"start", service});
        EXPECT_NE(std::string::npos, started.Output.find("service was started successfully."))
            << started.Output;
    }

    // The hand-over: the payload first, then its descriptor, waiting for the acknowledgement.
    KMStest::put(tree, "sender/outgoing/ToB.1", "MSH|^~\\&|A|B\r");
    // Written under a hidden name and renamed, as the service writes it whole.
    KMStest::put(
        tree, "sender/filedescriptors/.ToB.1.xml",
        "<fileDescriptor>\n\t<recordId>1</recordId>\n\t<payloadFile>" + tree.path() +
            "/sender\\outgoing\\ToB.1</payloadFile>\n\t<destinationFilename>ToB.1</destinationFilename>\n"
            "\t<routeInfo>ToB</routeInfo>\n\t<priority>1</priority>\n\t<acknowledgementFile>" +
            tree.path() + "/sender\\ack\\ToB.1</acknowledgementFile>\n</fileDescriptor>\n");
    std::filesystem::rename(tree / "sender/filedescriptors/.ToB.1.xml",
                            tree / "sender/filedescriptors/ToB.1.xml");

    ASSERT_TRUE(appears(tree / "sender/ack/ToB.1.txt"))
        << root.read("KOVA-MS-Client.out") << root.read("Jakarta-Tomcat.out")
        << tree.read("sender/logs/" + logName()) << tree.read("receiver/logs/" + logName());
    EXPECT_NE(std::string::npos,
              tree.read("sender/ack/ToB.1.txt").find("<transportStatus>success</transportStatus>"));
    EXPECT_EQ("MSH|^~\\&|A|B\r", tree.read("receiver/incoming/FromA.ToB.1"));
    EXPECT_TRUE(appears(tree / "sender/processed/ToB.1.xml"));
    EXPECT_FALSE(std::filesystem::exists(tree / "sender/filedescriptors/ToB.1.xml"));

    for (const char* service : {"KOVA MS Client", "Jakarta Tomcat"}) {
        EXPECT_EQ("The " + std::string(service) + " service was stopped successfully.\n",
                  KMStest::run("net", {"stop", service}).Output);
    }
    // Each simulator reported ready and nothing else.
    EXPECT_EQ("READY\n", root.read("KOVA-MS-Client.out"));
    EXPECT_EQ("READY\n", root.read("Jakarta-Tomcat.out"));
    EXPECT_NE(std::string::npos, tree.read("receiver/logs/" + logName()).find("<I> ")) << logName();
}
