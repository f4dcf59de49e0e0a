// KOVAprogramThreadsTest.cpp - the kova executable's command line: flags, exit codes, install and
// uninstall, run as a child in copied installation trees.
#include "KOVAmsCommandAnswers.h"
#include "KOVAprogramTestSupport.h"

#include <gtest/gtest.h>
#include <iterator>
#include <regex>
#include <sys/stat.h>

using namespace kovaprogram;

namespace {

// The version test compares standard output with this text plus one line break, byte for byte, so
// a change of the program's version or wording has to be made here too.
const char* const Banner = "Morvane KOVA Service (version 1.0.1)";
// Expected at the very start of standard error, with the usage after it.
const char* const NoFlag =
    "Service Error: If you wish to run this program like a normal process please use --run:";

// The usage lists the four flags with their help texts.
void expectUsage(const std::string& text) {
    // These checks are EXPECT, not ASSERT, so one run reports every missing usage line instead of
    // stopping at the first. The order of the lines is not checked.
    EXPECT_TRUE(contains(text, std::string(Banner) + "\n")) << text;
    for (const char* line :
         {"  --install    Install the service.\n", "  --uninstall  Uninstall the service.\n",
          "  --run        Run the service as a normal process.\n",
          "  --version    Display the version of the service.\n"}) {
        EXPECT_TRUE(contains(text, line)) << line << text;
    }
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own
// ProgramTree, and an install in one test cannot be seen by another. Runs within one test share
// the tree, which the reinstall and uninstall tests depend on.
class KOVAprogramThreads : public ::testing::Test {
protected:
    // The tests take an empty string to mean that the unit is not there: the uninstall test
    // expects one after the removal, the install tests expect text.
    std::string unit() const { return Tree.Platform.read("systemd/system/KOVA.service"); }
    ProgramTree Tree;
};

TEST_F(KOVAprogramThreads, VersionPrintsTheBannerAlone) {
    // Equality rather than a search: any further line on standard output, or anything at all on
    // standard error, fails the test.
    const ProgramTree::Result result = Tree.kova({"--version"});
    EXPECT_EQ(0, result.Code);
    EXPECT_EQ(std::string(Banner) + "\n", result.Out);
    EXPECT_EQ("", result.Err);
}

TEST_F(KOVAprogramThreads, UnknownFlagsAndHelpWordsPrintTheUsageAndFail) {
    // The expected lines show that the leading dashes are dropped, one or two of them: "-h" is
    // reported as "h" and "--help" as "help". Neither is a known flag, so asking for help also
    // ends with exit code 1.
    const struct {
        const char* argument;
        const char* line;
    } rows[] = {{"--bogus", "Unknown flag bogus encountered.\n"},
                {"-h", "Unknown flag h encountered.\n"},
                {"--help", "Unknown flag help encountered.\n"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.argument);
        const ProgramTree::Result result = Tree.kova({row.argument});
        EXPECT_EQ(1, result.Code);
        // A find result of 0 means that standard error begins with the line; contains would also
        // accept it after the usage.
        EXPECT_EQ(0u, result.Err.find(row.line)) << result.Err;
        expectUsage(result.Err);
        EXPECT_EQ("", result.Out);
    }
}

TEST_F(KOVAprogramThreads, NoFlagOutsideTheServiceManagerAsksForRun) {
    const ProgramTree::Result result = Tree.kova({});
    EXPECT_EQ(1, result.Code);
    EXPECT_EQ(0u, result.Err.find(std::string(NoFlag) + "\n")) << result.Err;
    expectUsage(result.Err);
}

TEST_F(KOVAprogramThreads, InstallWithFourParametersMakesTheConfigurationAndInstallsKovaMs) {
    const ProgramTree::Result result = Tree.install();
    // ASSERT, because every later check reads files that only a successful install leaves; the
    // output is shown if it fails.
    ASSERT_EQ(0, result.Code) << result.Out << result.Err;
    EXPECT_TRUE(contains(result.Out, "Service installed.")) << result.Out;
    EXPECT_TRUE(contains(result.Out, "Service: Installing KOVA MS!")) << result.Out;
    EXPECT_TRUE(contains(result.Out, "Service: KOVA MS installed!")) << result.Out;
    // The unit runs this tree's kova, enabled.
    EXPECT_TRUE(contains(unit(), "ExecStart=" + (Tree.Tree / "kova") + "\n")) << unit();
    EXPECT_TRUE(contains(unit(), "Environment=KOVA_SERVICE_NAME=KOVA\n")) << unit();
    EXPECT_FALSE(Tree.Platform.read("systemd/system/multi-user.target.wants/KOVA.service").empty());
    // KOVA MS's services went in through their wrappers.
    const std::string calls = Tree.read("kovams-calls.log");
    // The log separates the wrapper, its option and the service name by tabs. The name keeps its
    // spaces here, while the unit file has hyphens in their place: "KOVA MS Client" becomes
    // KOVA-MS-Client.service.
    EXPECT_TRUE(contains(calls, "client.exe\t-install\tKOVA MS Client")) << calls;
    EXPECT_TRUE(contains(calls, "tomcat.exe\t-install\tJakarta Tomcat")) << calls;
    EXPECT_FALSE(Tree.Platform.read("systemd/system/KOVA-MS-Client.service").empty());
    EXPECT_FALSE(Tree.Platform.read("systemd/system/Jakarta-Tomcat.service").empty());

    struct stat status {};
    ASSERT_EQ(0, ::stat((Tree.Tree / "Configuration.xml").c_str(), &status));
    // The mask drops the file type bits from st_mode and leaves the permissions: 0600 lets the
    // owner read and write and gives group and others nothing.
    EXPECT_EQ(0600u, status.st_mode & 0777);
    const std::string configuration = Tree.read("Configuration.xml");
    EXPECT_TRUE(contains(configuration, "MyPartyId=\"sender\" MyDomain=\"localhost\"")) << configuration;
    EXPECT_TRUE(contains(configuration, "MyPartyId=\"receiver\" MyDomain=\"localhost\"")) << configuration;
    EXPECT_TRUE(contains(configuration, "<ServerList RecordId=\"1\">")) << configuration;
}

// A party id with a line break given on the command line was refused with "Change the value in
// Configuration.xml.", a file that the install had not yet written: the refusal names the argument.
TEST_F(KOVAprogramThreads, InstallRefusesAPartyIdOrDomainThatKovaMsCannotCarryNamingTheArgument) {
    const struct {
        const char* Argument;
        std::vector<std::string> Values; // sender party id, receiver party id, domain
        const char* Reason;
    } cases[] = {
        {"sender party id",
         {"send\ner", "receiver", "localhost"},
         "KOVA MS's files cannot carry a line break."},
        {"receiver party id",
         {"sender", "receiver\r", "localhost"},
         "KOVA MS's files cannot carry a line break."},
        {"domain",
         {"sender", "receiver", "local\x01host"},
         "The value holds the control byte 0x01, which XML cannot carry."},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Argument);
        // The JDK directory and the three values make four parameters, the count for which an
        // install also sets up KOVA MS. With another count the values would not be put to this
        // use.
        const ProgramTree::Result result =
            Tree.kova({"--install", Tree.Tree / "jdk1.4", test.Values[0], test.Values[1], test.Values[2]});
        EXPECT_EQ(1, result.Code);
        EXPECT_TRUE(contains(result.Err, std::string("The ") + test.Argument +
                                             " given to kova --install cannot be used: " + test.Reason +
                                             " Run kova --install again with another one."))
            << result.Err;
        EXPECT_FALSE(contains(result.Err, "Configuration.xml")) << result.Err;
        // The cases share one tree, so these two checks also show that no earlier case left a
        // configuration or called a wrapper before its refusal.
        EXPECT_FALSE(Tree.exists("Configuration.xml"));
        EXPECT_FALSE(Tree.exists("kovams-calls.log"));
    }
}

TEST_F(KOVAprogramThreads, InstallWithOtherCountsOfParametersInstallsTheUnitOnly) {
    // Three and five parameters, one on each side of the four that bring in KOVA MS. The second
    // run installs over the unit of the first and must succeed as well.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--install", "a", "b", "c"},
          std::vector<std::string>{"--install", "a", "b", "c", "d", "e"}}) {
        const ProgramTree::Result result = Tree.kova(arguments);
        EXPECT_EQ(0, result.Code) << result.Err;
        EXPECT_FALSE(contains(result.Out, "KOVA MS")) << result.Out;
    }
    // Checked once after the loop, since neither run may have left a configuration or a wrapper
    // call.
    EXPECT_FALSE(unit().empty());
    EXPECT_FALSE(Tree.exists("Configuration.xml"));
    EXPECT_FALSE(Tree.exists("kovams-calls.log"));
}

TEST_F(KOVAprogramThreads, InstallBeforeRunInstallsAndDoesNotRun) {
    // Both flags are given, and the first one decides. Were the service to run as well, "Running
    // service" would appear in the output.
    const ProgramTree::Result result = Tree.kova({"--install", "--run"});
    EXPECT_EQ(0, result.Code);
    EXPECT_TRUE(contains(result.Out, "Service installed.")) << result.Out;
    EXPECT_FALSE(contains(result.Out, "Running service")) << result.Out;
    EXPECT_FALSE(unit().empty());
}

TEST_F(KOVAprogramThreads, InstallOverAnExistingConfigurationKeepsTheKeysAndMovesTheConnector) {
    ASSERT_EQ(0, Tree.install().Code);
    std::string configuration = Tree.read("Configuration.xml");
    const size_t key = configuration.find("ServiceKey=\"");
    ASSERT_NE(std::string::npos, key);
    // ServiceKey=" is 12 characters long, so the search for the closing quote starts at the value.
    // With the attribute at 100 and the value "ab", the quote is found at 114 and 14 characters
    // are kept: the name, the opening quote and ab.
    const std::string serviceKey = configuration.substr(key, configuration.find('"', key + 12) - key);
    // Has to come between the two installs: the second one must end with 9090 in server.xml and no
    // 8080 left.
    ASSERT_EQ(0, Tree.starterEntries({"--kovams-port", "9090"}));

    const ProgramTree::Result result = Tree.install();
    ASSERT_EQ(0, result.Code) << result.Err;
    const std::string server = Tree.read("tomcat4.0.4/conf/server.xml");
    EXPECT_TRUE(contains(server, "port=\"9090\"")) << server;
    EXPECT_FALSE(contains(server, "port=\"8080\"")) << server;
    configuration = Tree.read("Configuration.xml");
    EXPECT_TRUE(contains(configuration, serviceKey)) << configuration;
    EXPECT_TRUE(contains(configuration, "<Server Name=\"Server 1\"")) << configuration;
    // The Sender's port moved with the Receiver's, as the KOVA MS settings form moves them.
    const std::regex ports("<(Sender|Receiver) [^>]*MyPort=\"9090\"");
    // Counts the matching elements by walking the iterator to its end. The space after the name in
    // the pattern keeps SenderRoute out, and [^>]* keeps a match within one tag.
    EXPECT_EQ(2, std::distance(std::sregex_iterator(configuration.begin(), configuration.end(), ports),
                               std::sregex_iterator()))
        << configuration;
}

TEST_F(KOVAprogramThreads, UninstallRemovesTheUnitsAndGoesOnWhenTheUnitIsMissing) {
    ASSERT_EQ(0, Tree.install().Code);
    ProgramTree::Result result = Tree.kova({"--uninstall"});
    EXPECT_EQ(0, result.Code) << result.Err;
    EXPECT_TRUE(contains(result.Out, "Service uninstalled.")) << result.Out;
    EXPECT_TRUE(contains(result.Out, "Service: KOVA MS uninstalled!")) << result.Out;
    EXPECT_TRUE(unit().empty());
    EXPECT_TRUE(Tree.Platform.read("systemd/system/KOVA-MS-Client.service").empty());
    EXPECT_TRUE(Tree.Platform.read("systemd/system/Jakarta-Tomcat.service").empty());

    // Without the unit the uninstallation still reaches KOVA MS.
    result = Tree.kova({"--uninstall"});
    // A missing unit is reported but is no failure, so uninstalling twice ends with exit code 0
    // both times.
    EXPECT_EQ(0, result.Code) << result.Err;
    EXPECT_TRUE(contains(result.Out, "Service does not exist!")) << result.Out;
    EXPECT_TRUE(contains(result.Out, "Service: KOVA MS uninstalled!")) << result.Out;
}

// A removal that the sender's wrapper refused once ended with "Service: KOVA MS uninstalled!" and
// exit code 0 over a unit that was still there. Now the wrapper's words reach the user, the
// receiver is still removed, and the exit code tells of the failure.
TEST_F(KOVAprogramThreads, UninstallTellsAWrapperThatCouldNotRemoveItsServiceAndFails) {
    ASSERT_EQ(0, Tree.install().Code);
    const std::string words = "The service KOVA MS Client could not be stopped; it stays installed.\n";
    {
        // The wrapper's refusal lasts only as long as this object, hence the block: the last
        // uninstall of the test runs after it is gone and expects the removal to succeed.
        KOVAmsCommandAnswers wrapper(Tree.Tree.path(), "jdk1.4/bin/client.exe",
                                     {{{"-uninstall", "KOVA MS Client"}, words, 1}});
        const ProgramTree::Result result = Tree.kova({"--uninstall"});
        EXPECT_EQ(1, result.Code);
        // The wrapper's words must arrive unchanged, line break included, below the line for the
        // whole uninstallation and the one for the sender.
        EXPECT_TRUE(contains(result.Err, "Service: Error while uninstalling KOVA MS:\n"
                                         "KOVA MS Sender: KOVA MS Sender could not be uninstalled:\n" +
                                             words))
            << result.Err;
        EXPECT_FALSE(contains(result.Out, "KOVA MS uninstalled!")) << result.Out;
        // The two units together show how far the uninstallation got: the sender's stays because
        // its removal was refused, and the receiver's is gone all the same.
        EXPECT_FALSE(Tree.Platform.read("systemd/system/KOVA-MS-Client.service").empty());
        EXPECT_TRUE(Tree.Platform.read("systemd/system/Jakarta-Tomcat.service").empty());
    }
    // Trying again is enough to recover. The receiver's unit is already gone by now, and that must
    // not turn this run into a failure.
    const ProgramTree::Result result = Tree.kova({"--uninstall"});
    EXPECT_EQ(0, result.Code) << result.Err;
    EXPECT_TRUE(contains(result.Out, "Service: KOVA MS uninstalled!")) << result.Out;
    EXPECT_TRUE(Tree.Platform.read("systemd/system/KOVA-MS-Client.service").empty());
}

} // namespace
