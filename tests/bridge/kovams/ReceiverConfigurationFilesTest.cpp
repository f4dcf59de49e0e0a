// Tests of receiver.xml, ldap.xml and the service map written for KOVA MS's receiver.
#include "ReceiverConfigurationFiles.h"
#include "KOVAmsFilesTestSupport.h"
#include "TestDirectoryListing.h"

namespace {

// These tests change a few receiver settings, run one or more of the three writers, and check the
// files left in a temporary directory. The writers share only the configuration object they are
// given, so a test calls just those it needs. Most results are compared byte for byte with golden
// files, while values that need escaping are parsed back instead. The failure tests first write
// good files, then make a write fail and check that the old content is still there. The target
// directory is found through the KOVA_EXECUTABLE_DIRECTORY environment variable, which the last
// test redirects and must put back.
class ReceiverConfigurationFilesTest : public KOVAmsFilesTest {
protected:
    ReceiverConfiguration& receiver() { return Configuration.receiver(); }
    // The files reflect the configuration as it stands at this call; a setter used afterwards has
    // no effect until a writer runs again.
    void writeAll() {
        receiverWriteConfigFile(receiver());
        receiverWriteLdapFile(receiver());
        receiverWriteServiceMap(receiver());
    }
};

TEST_F(ReceiverConfigurationFilesTest, DefaultsGiveTheGoldenFiles) {
    writeAll();
    expectGolden("receiver/receiver.xml", "receiver-defaults.xml");
    expectGolden("receiver/ldap.xml", "ldap-defaults.xml");
    expectGolden("receiver/servicemap.xml", "servicemap-8080.xml");
}

TEST_F(ReceiverConfigurationFilesTest, AQueueMapStandsBetweenServiceMapAndPasswordFile) {
    // Only receiver.xml is written and compared, because the golden file fixes where the queue
    // map's element stands among its neighbours.
    receiver().setQueueMap("receiver/queuemap.xml");
    receiverWriteConfigFile(receiver());
    expectGolden("receiver/receiver.xml", "receiver-queuemap.xml");
}

TEST_F(ReceiverConfigurationFilesTest, AnEmptyLogDirectoryLeavesReceiverXmlButNotLdapXml) {
    receiver().setLogDirectory("");
    writeAll();
    expectGolden("receiver/receiver.xml", "receiver-no-logdir.xml");
    expectGolden("receiver/ldap.xml", "ldap-no-logdir.xml");
}

TEST_F(ReceiverConfigurationFilesTest, ThePortChangesTheServiceMapOnly) {
    // The other two files are still compared with their default golden files, which shows that the
    // port does not leak into them.
    receiver().setMyPort(9090);
    writeAll();
    expectGolden("receiver/servicemap.xml", "servicemap-9090.xml");
    expectGolden("receiver/receiver.xml", "receiver-defaults.xml");
    expectGolden("receiver/ldap.xml", "ldap-defaults.xml");
}

TEST_F(ReceiverConfigurationFilesTest, TheServiceMapGoesWhereServiceMapSays) {
    // The content must equal the default map for port 8080, so only the location has moved.
    receiver().setServiceMap("maps/other.xml");
    receiverWriteServiceMap(receiver());
    expectGolden("maps/other.xml", "servicemap-8080.xml");
}

TEST_F(ReceiverConfigurationFilesTest, ValuesThatXmlMustEscapeComeBackFromTheParser) {
    // Unescaped, the "<" and "&" here would make the file malformed. The parser undoes the
    // escaping, so the checks compare the original characters. The service key is looked up under
    // the element name "key".
    receiver().setMyPartyId("a<b&c>d");
    receiver().setServiceKey("k&\"y");
    receiver().setLogLevel("<error>");
    receiverWriteConfigFile(receiver());
    receiverWriteLdapFile(receiver());

    const KOVAparsedXml config(Directory.read("receiver/receiver.xml"));
    // An assertion rather than an expectation, since values looked up in a file that failed to
    // parse would mean nothing.
    ASSERT_TRUE(config.WellFormed) << config.Error;
    EXPECT_EQ("a<b&c>d", config.first("myPartyId"));
    EXPECT_EQ("k&\"y", config.first("key"));
    EXPECT_EQ("<error>", config.first("logLevel"));
    const KOVAparsedXml ldap(Directory.read("receiver/ldap.xml"));
    ASSERT_TRUE(ldap.WellFormed) << ldap.Error;
    EXPECT_EQ("<error>", ldap.first("logLevel"));
}

TEST_F(ReceiverConfigurationFilesTest, AFailedWriteLeavesThePreviousFileWhole) {
    writeAll();
    // Taken before the party id changes, so a write that got through would show up as a
    // difference.
    const std::string before = Directory.read("receiver/receiver.xml");
    receiver().setMyPartyId("changed");
    // Smaller than any of the three files: every write fails.
    EXPECT_TRUE(failsWithFileSizeLimit([&] { receiverWriteConfigFile(receiver()); }, 64));
    EXPECT_TRUE(failsWithFileSizeLimit([&] { receiverWriteServiceMap(receiver()); }, 64));
    EXPECT_EQ(before, Directory.read("receiver/receiver.xml"));
    expectGolden("receiver/servicemap.xml", "servicemap-8080.xml");

    // A value that XML cannot carry fails before the file is touched.
    receiver().setLogLevel(COLstring("bad\x02"));
    // XML 1.0 has no way to carry byte 2, not even as a character reference, so the writer has to
    // throw.
    EXPECT_THROW(receiverWriteLdapFile(receiver()), COLerror);
    expectGolden("receiver/ldap.xml", "ldap-defaults.xml");
    // No temporary file is left behind.
    EXPECT_EQ((std::vector<std::string>{"ldap.xml", "receiver.xml", "servicemap.xml"}),
              testDirectoryNames(Directory / "receiver"));
}

TEST_F(ReceiverConfigurationFilesTest, WithoutTheExecutableDirectoryNothingIsWritten) {
    // This directory is named but never created, so resolving its path must fail.
    const std::string missing = Directory / "gone";
    ::setenv("KOVA_EXECUTABLE_DIRECTORY", missing.c_str(), 1);
    std::string text;
    try {
        receiverWriteConfigFile(receiver());
    } catch (const COLerror& error) {
        // The text is kept so that the checks run after the variable is restored. If nothing is
        // thrown it stays empty, and the search below fails the test.
        text = error.Description();
    }
    ::setenv("KOVA_EXECUTABLE_DIRECTORY", Directory.path().c_str(), 1);
    // Position 0 means that the message starts with this text; more may follow it.
    EXPECT_EQ(0u, text.find("GetShortPath failed (Hint: the file needs to actually exist for this function "
                            "to work.)"))
        << text;
    EXPECT_TRUE(testDirectoryNames(missing).empty());
}

} // namespace
