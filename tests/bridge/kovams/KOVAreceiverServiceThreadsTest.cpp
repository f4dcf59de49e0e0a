// Tests of the receiver's controller: its installation into a copied installation tree, where
// kovams-tool plays Tomcat's service wrapper and `net`, and the move of Tomcat's connector.
#include "KOVAmsServiceTestSupport.h"
#include "KOVAsharedConstants.h"
#include "ReceiverConfigurationFiles.h"
#include "TestLoopback.h"
#include "TestWellFormedXml.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

// Drives the receiver's controller through install, start, route update, stop and uninstall, and
// through the move of Tomcat's connector port, and compares files, logged calls and unit states
// with what is expected. The order of this list carries meaning: entries 0 and 1 receive the path
// of receiver.xml, entry 2 that of ldap.xml, and entries 3 and 4 the Java directory. An install
// makes the directories, patches these files in this order and then calls the service wrapper, so
// a failure leaves the earlier steps done. The port tests need no installed service, since
// changePort works on server.xml alone.
const char* const TomcatFiles[] = {
    "tomcat4.0.4/webapps/kovams21/WEB-INF/web.xml",
    "tomcat4.0.4/webapps/messagehandler/WEB-INF/web.xml",
    "tomcat4.0.4/webapps/ldaphandler/WEB-INF/web.xml",
    "tomcat4.0.4/bin/catalina.sh",
    "tomcat4.0.4/bin/catalina.bat",
};

/// The shipped file with its placeholder replaced by value.
std::string patched(const std::string& shipped, const std::string& value) {
    // Only the first placeholder is replaced, so a comparison with this result also expects that a
    // shipped file holds just one. If there is none, the expectation records a failure and replace
    // then throws, because at is npos.
    std::string text = shipped;
    const std::string placeholder = "KOVA_SERVICE_FILE_PATH";
    const size_t at = text.find(placeholder);
    EXPECT_NE(std::string::npos, at);
    return text.replace(at, placeholder.size(), value);
}

/// The call log line of Tomcat's install for the tree at top with the Java runtime jdk (no
/// trailing "/").
std::string installCall(const std::string& top, const std::string& jdk) {
    // Arguments are separated by TABs, so "Jakarta Tomcat" is one argument despite its blank. The
    // three class path entries form one argument as well, joined by ";".
    const std::string tomcat = top + "/tomcat4.0.4";
    return "tomcat.exe\t-install\tJakarta Tomcat\t" + jdk +
           "/jre/bin/server/jvm.dll\t-Djava.class.path=" + tomcat + "/bin/bootstrap.jar;" + tomcat +
           "/common/lib/servlet.jar;" + jdk + "/lib/tools.jar\t-Dcatalina.home=" + tomcat +
           "\t-start\torg.apache.catalina.startup.Bootstrap\t-params\tstart"
           "\t-stop\torg.apache.catalina.startup.Bootstrap\t-params\tstop\t-out\t" +
           tomcat + "/logs/stdout.log\t-err\t" + tomcat + "/logs/stderr.log\n";
}

using KOVAreceiverServiceThreads = KOVAmsServiceTest;

} // namespace

TEST_F(KOVAreceiverServiceThreads, InstallMakesTheDirectoriesPatchesTomcatAndInstallsTheService) {
    // Taken before the install, which rewrites these files; the expected texts are derived from
    // these copies.
    std::vector<std::string> shipped;
    for (const char* file : TomcatFiles) {
        shipped.push_back(Tree.read(file));
    }
    const std::string jdk = Tree / "jdk1.4";
    // Set before the call, so that the fixture also uninstalls when the install fails half-way.
    Installed = true;
    Receiver->receiverInstall((jdk + "/").c_str());

    for (const char* directory :
         {"receiver", "receiver/logs", "receiver/incoming", "receiver/CPA", "receiver/signingcerts"}) {
        EXPECT_TRUE(isDirectory(Tree / directory)) << directory;
    }
    const std::string receiverXml = Tree / "receiver/receiver.xml";
    EXPECT_EQ(patched(shipped[0], receiverXml), Tree.read(TomcatFiles[0]));
    EXPECT_EQ(patched(shipped[1], receiverXml), Tree.read(TomcatFiles[1]));
    EXPECT_EQ(patched(shipped[2], Tree / "receiver/ldap.xml"), Tree.read(TomcatFiles[2]));
    EXPECT_EQ(patched(shipped[3], jdk), Tree.read(TomcatFiles[3])) << "no trailing separator";
    EXPECT_EQ(patched(shipped[4], jdk), Tree.read(TomcatFiles[4]));

    EXPECT_EQ(installCall(Tree.path(), jdk), calls());
    EXPECT_NE(std::string::npos, log().find("KOVA MS Receiver: Installing KOVA MS Receiver\r\n")) << log();
    // The platform's unit is named with a hyphen, while `net` and the wrapper are given "Jakarta
    // Tomcat" with a blank.
    EXPECT_EQ(unsigned(PLT_SERVICE_STOPPED), state("Jakarta-Tomcat")) << "installed, not started";

    // A second installation finds the service and no placeholder: the files are not written.
    std::vector<std::string> identities;
    for (const char* file : TomcatFiles) {
        identities.push_back(identityOf(Tree / file));
    }
    // With the whole receiver tree gone, a directory found afterwards can only come from the
    // second install.
    std::filesystem::remove_all(Tree / "receiver");
    Receiver->receiverInstall(jdk.c_str());
    EXPECT_TRUE(isDirectory(Tree / "receiver/signingcerts")) << "the directories are made again";
    for (size_t index = 0; index < identities.size(); ++index) {
        EXPECT_EQ(identities[index], identityOf(Tree / TomcatFiles[index])) << TomcatFiles[index];
    }
    // The wrapper is called a second time although the service exists already, and the receiver
    // does not treat its answer as an error.
    EXPECT_EQ(installCall(Tree.path(), jdk) + installCall(Tree.path(), jdk), calls());
}

TEST_F(KOVAreceiverServiceThreads, InstallPassesEachPathAsOneArgumentWhenTheTreeHoldsABlank) {
    // The blank tests how arguments are passed on, and the "&" tests how a path is written into
    // XML. The second tree lies inside the fixture's tree, while the Java directory used below
    // stays in the outer one.
    const std::string top = Tree / "Program Files/K&A";
    std::filesystem::create_directories(top);
    std::filesystem::copy(KOVA_INSTALLATION_TREE, top,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::copy_symlinks);
    ::setenv("KOVA_EXECUTABLE_DIRECTORY", top.c_str(), 1); // the fixture's tree restores it
    Installed = true;
    const std::string jdk = Tree / "jdk1.4";
    Receiver->receiverInstall(jdk.c_str());

    // The programs log below the directory that the environment variable now names, so the
    // fixture's calls() and Tree.read would look in the wrong tree.
    auto read = [&](const std::string& name) {
        std::ifstream in(top + "/" + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(installCall(top, jdk), read("kovams-calls.log"));
    // The path stands as XML text in the descriptor.
    const std::string descriptor = read(TomcatFiles[0]);
    EXPECT_EQ(patched(Tree.read(TomcatFiles[0]), Tree / "Program Files/K&amp;A/receiver/receiver.xml"),
              descriptor);
    std::string error;
    EXPECT_TRUE(isWellFormedXml(descriptor, &error)) << error;
    // Uninstalled here, so the flag is cleared to keep the fixture from doing it again.
    Receiver->receiverUninstall();
    Installed = false;
}

TEST_F(KOVAreceiverServiceThreads, AMissingTomcatFileFailsAfterTheFilesBeforeIt) {
    const std::string ldapShipped = Tree.read(TomcatFiles[2]);
    // Entry 1 is removed, so the install makes the directories, patches entry 0 and stops there.
    // Entry 2 keeps its shipped text and the wrapper is not called.
    std::filesystem::remove(Tree / TomcatFiles[1]);
    const std::string error = errorOf([&] { Receiver->receiverInstall((Tree / "jdk1.4").c_str()); });

    EXPECT_NE(std::string::npos, error.find(Tree / TomcatFiles[1])) << error;
    EXPECT_EQ(std::string::npos, Tree.read(TomcatFiles[0]).find("KOVA_SERVICE_FILE_PATH")) << "patched";
    EXPECT_EQ(ldapShipped, Tree.read(TomcatFiles[2])) << "not reached";
    EXPECT_TRUE(isDirectory(Tree / "receiver/logs"));
    EXPECT_EQ("", calls()) << "no service installed";
}

TEST_F(KOVAreceiverServiceThreads, AJavaRuntimeDirectoryThatCannotServeFailsBeforeAnythingIsMade) {
    const std::string shipped = Tree.read(TomcatFiles[3]);
    const std::string missing = errorOf([&] { Receiver->receiverInstall((Tree / "no-jdk").c_str()); });
    // A position of 0 means that the error begins with this text; what follows it is left open.
    EXPECT_EQ(0u,
              missing.find("GetShortPath failed (Hint: the file needs to actually exist for this function to "
                           "work.)"))
        << missing;

    // Characters that a start-up script would run as code.
    for (const char* name :
         {"jdk$(id)", "jdk`id`", "jdk;id", "jdk&id", "jdk|id", "jdk<id>", "jdk'x", "jdk\"x", "jdk\nid"}) {
        SCOPED_TRACE(name);
        // The directory really exists, so the refusal can only come from the character in its name
        // and not from a missing path.
        const std::string directory = Tree.makeDir(name);
        EXPECT_EQ("KOVA MS Receiver: The Java runtime directory " + directory + " cannot be used. (80000101)",
                  errorOf([&] { Receiver->receiverInstall(directory.c_str()); }));
    }
    // The check of the Java directory comes before the first step of the install: no directory, no
    // patched file and no call may remain from these attempts.
    EXPECT_FALSE(isDirectory(Tree / "receiver"));
    EXPECT_EQ(shipped, Tree.read(TomcatFiles[3]));
    EXPECT_EQ("", calls());
}

TEST_F(KOVAreceiverServiceThreads, AWrapperThatPrintsNeitherTextFailsTheInstall) {
    const std::string wrapper = Tree / "tomcat4.0.4/bin/tomcat.exe";
    // The old entry has to go first, because create_symlink fails when the name is taken.
    std::filesystem::remove(wrapper);
    std::filesystem::create_symlink(PIP_TEST_CHILD, wrapper); // ends at once with exit code 2, silent
    // The wrapper's output would stand between the line break and the code. This one prints
    // nothing, so the code follows at once.
    EXPECT_EQ("KOVA MS Receiver: KOVA MS Receiver could not be installed:\n (80000101)",
              errorOf([&] { Receiver->receiverInstall((Tree / "jdk1.4").c_str()); }));
    EXPECT_TRUE(isDirectory(Tree / "receiver/CPA")) << "what was done stays";
    // The last file of the list is patched too, which shows that the wrapper is called after the
    // files are done.
    EXPECT_EQ(std::string::npos, Tree.read(TomcatFiles[4]).find("KOVA_SERVICE_FILE_PATH"));
}

TEST_F(KOVAreceiverServiceThreads, AServiceThatIsNotInstalledCannotStartAndStopsWithoutError) {
    EXPECT_EQ("KOVA MS Receiver could not start:\nThe service name is invalid.\n (80000500)",
              errorOf([&] { Receiver->receiverStart(); }));
    EXPECT_EQ("<no error>", errorOf([&] { Receiver->receiverStop(); }));
    EXPECT_EQ("<no error>", errorOf([&] { Receiver->receiverUninstall(); }));
    // Two stops are expected for one receiverStop, because receiverUninstall stops the service
    // itself before it calls the wrapper. Both stops are harmless for a service that is not
    // installed; only the start reports an error.
    EXPECT_EQ("net\tstart\tJakarta Tomcat\nnet\tstop\tJakarta Tomcat\nnet\tstop\tJakarta Tomcat\n"
              "tomcat.exe\t-uninstall\tJakarta Tomcat\n",
              calls());
    for (const char* line : {"KOVA MS Receiver: Starting KOVA MS Receiver\r\n",
                             "KOVA MS Receiver: Stopping KOVA MS Receiver\r\n",
                             "KOVA MS Receiver: Uninstalling KOVA MS Receiver\r\n"}) {
        EXPECT_NE(std::string::npos, log().find(line)) << line;
    }
}

TEST_F(KOVAreceiverServiceThreads, StartsAndStopsThroughNetAndRestartsOnARouteUpdate) {
    Installed = true;
    Receiver->receiverInstall((Tree / "jdk1.4").c_str());
    receiverWriteConfigFile(Configuration.receiver());
    // The receiver's stand-in listens on Tomcat's connector: a port that is free now.
    uint16_t port = 0;
    ::close(listenLocal(&port));
    Receiver->changePort(8080, port);
    // The calls made so far are set aside as a prefix, since startAndStopCalls describes only what
    // happens from the first start on.
    const std::string installed = calls();

    Receiver->receiverStart();
    EXPECT_EQ(unsigned(PLT_SERVICE_RUNNING), state("Jakarta-Tomcat"));
    // A running service makes `net` start it again without a new host, which is why the expected
    // calls hold a start with no host line after it.
    EXPECT_EQ("<no error>", errorOf([&] { Receiver->receiverStart(); })) << "already started";

    addReceiverRoute("FromA");
    // With true the route's CPA file is written and the service restarted, which adds a stop, a
    // start and a host line to the calls.
    Receiver->updateRoutes(true);
    EXPECT_FALSE(Tree.read("receiver/CPA/FromA.xml").empty());
    EXPECT_EQ(unsigned(PLT_SERVICE_RUNNING), state("Jakarta-Tomcat"));

    Receiver->receiverStop();
    EXPECT_EQ(unsigned(PLT_SERVICE_STOPPED), state("Jakarta-Tomcat"));
    Receiver->receiverUninstall();
    Installed = false;
    // Zero means that the unit is no longer installed, as opposed to installed and stopped.
    EXPECT_EQ(0u, state("Jakarta-Tomcat"));

    EXPECT_EQ(installed +
                  startAndStopCalls("Jakarta Tomcat", "receiver\t" + Tree / "tomcat4.0.4", "tomcat.exe"),
              calls());
}

namespace {

// Each connector is a case for a move from 8080 to 9090. The first HTTP connector moves, the one
// on 8443 stays, and the Ajp13 connector stays although its port is 8080. The nested one moves as
// well: "8080x" counts as 8080, and its "&amp;" has to survive the rewriting.
const char ServerXml[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
    "<!-- Tomcat's server -->\n"
    "<Server port=\"8005\">\n"
    "  <Connector className=\"org.apache.catalina.connector.http.HttpConnector\" port=\"8080\"/>\n"
    "  <Connector className=\"org.apache.catalina.connector.http.HttpConnector\" port=\"8443\"/>\n"
    "  <Connector className=\"org.apache.ajp.tomcat4.Ajp13Connector\" port=\"8080\"/>\n"
    "  <Service><Connector className=\"org.apache.catalina.connector.http.HttpConnector\""
    " port=\"8080x\" note=\"a &amp; b\"/></Service>\n"
    "</Server>\n";

using KOVAreceiverServicePort = KOVAmsServiceTest;

} // namespace

TEST_F(KOVAreceiverServicePort, MovesEveryHttpConnectorOnTheOldPort) {
    Tree.write("tomcat4.0.4/conf/server.xml", ServerXml);
    ::chmod((Tree / "tomcat4.0.4/conf/server.xml").c_str(), 0640);
    Receiver->changePort(8080, 9090);
    // The declaration is not kept (the document is written back as UTF-8), and an empty element
    // is written with its end tag.
    EXPECT_EQ("<!-- Tomcat's server -->\n"
              "<Server port=\"8005\">\n"
              "  <Connector className=\"org.apache.catalina.connector.http.HttpConnector\" "
              "port=\"9090\"></Connector>\n"
              "  <Connector className=\"org.apache.catalina.connector.http.HttpConnector\" "
              "port=\"8443\"></Connector>\n"
              "  <Connector className=\"org.apache.ajp.tomcat4.Ajp13Connector\" port=\"8080\"></Connector>\n"
              "  <Service><Connector className=\"org.apache.catalina.connector.http.HttpConnector\""
              " port=\"9090\" note=\"a &amp; b\"></Connector></Service>\n"
              "</Server>\n",
              Tree.read("tomcat4.0.4/conf/server.xml"));
    struct stat status;
    ASSERT_EQ(0, ::stat((Tree / "tomcat4.0.4/conf/server.xml").c_str(), &status));
    // The mask removes the file type from the mode and leaves the permission bits, which were set
    // to 0640 before the move.
    EXPECT_EQ(0640u, status.st_mode & 07777) << "the file keeps its permissions";
}

TEST_F(KOVAreceiverServicePort, WritesNothingWhenNoPortChanges) {
    Tree.write("tomcat4.0.4/conf/server.xml", ServerXml);
    // Inode and modification time reveal a rewrite even when the new text equals the old.
    const std::string identity = identityOf(Tree / "tomcat4.0.4/conf/server.xml");
    // Two ways of changing nothing: the old and new port are the same, or no connector uses the
    // old port.
    Receiver->changePort(8080, 8080);
    Receiver->changePort(7070, 9090);
    EXPECT_EQ(identity, identityOf(Tree / "tomcat4.0.4/conf/server.xml"));
    EXPECT_EQ(ServerXml, Tree.read("tomcat4.0.4/conf/server.xml"));
}

TEST_F(KOVAreceiverServicePort, AMalformedOrMissingFileFailsAndStaysAsItWas) {
    const std::string malformed =
        "<Server><Connector className=\"org.apache.catalina.connector.http.HttpConnector\""
        " port=\"8080\"/>\n</Servr>\n";
    Tree.write("tomcat4.0.4/conf/server.xml", malformed);
    const std::string error = errorOf([&] { Receiver->changePort(8080, 9090); });
    EXPECT_EQ("xml error on line 2 column 2. mismatched tag (80000500)", error);
    EXPECT_EQ(malformed, Tree.read("tomcat4.0.4/conf/server.xml"));

    std::filesystem::remove(Tree / "tomcat4.0.4/conf/server.xml");
    EXPECT_NE("<no error>", errorOf([&] { Receiver->changePort(8080, 9090); }));
    // The failed move must not create the file that it could not read.
    EXPECT_FALSE(std::filesystem::exists(Tree / "tomcat4.0.4/conf/server.xml"));
}
