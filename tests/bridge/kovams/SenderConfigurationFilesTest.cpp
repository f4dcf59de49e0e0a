// Tests of sender.xml, the route map and the encryption template written for KOVA MS's sender.
#include "SenderConfigurationFiles.h"
#include "KOVAmsFilesTestSupport.h"

#include <sys/stat.h>

namespace {

// These tests set sender options or add routes, call one of three writers (main configuration,
// route map, encryption template) and check the result against golden files or by parsing it. Each
// writer reads the current configuration, so one test can change it and write again to compare
// successive states. Routes added in a test accumulate, and the route map lists them in the order
// they were added. The failure test relies on good files having been written first, because it
// checks that they survive.
class SenderConfigurationFilesTest : public KOVAmsFilesTest {
protected:
    SenderConfiguration& sender() { return Configuration.sender(); }
    // Defaults are applied before the name, so that they cannot overwrite the name given here.
    void addRoute(const char* name) {
        SenderRoute& route = sender().addSenderRoute();
        senderRouteSetDefaults(route);
        route.setCpaName(name);
    }
};

TEST_F(SenderConfigurationFilesTest, DefaultsGiveTheGoldenFileReadableByItsOwnerOnly) {
    senderWriteConfigFile(sender());
    expectGolden("sender/sender.xml", "sender-defaults.xml");
    struct stat status;
    ASSERT_EQ(0, ::stat((Directory / "sender/sender.xml").c_str(), &status));
    // The mask drops the file type and keeps the permission and special bits, so exactly read and
    // write for the owner is accepted. The file can hold a proxy password, so group and others get
    // no access.
    EXPECT_EQ(0600u, status.st_mode & 07777);
}

TEST_F(SenderConfigurationFilesTest, BothProxiesOnAndEmptyGiveTheirGroups) {
    // Only the switches are turned on and no proxy details are given, so the groups must appear
    // even when they have nothing to hold.
    sender().setUseWebProxy(true);
    sender().setUseLdapProxy(true);
    senderWriteConfigFile(sender());
    expectGolden("sender/sender.xml", "sender-proxies.xml");

    // Rewritten shorter, nothing of the longer file is left.
    sender().setUseWebProxy(false);
    sender().setUseLdapProxy(false);
    senderWriteConfigFile(sender());
    expectGolden("sender/sender.xml", "sender-defaults.xml");
}

TEST_F(SenderConfigurationFilesTest, BackslashesAreDoubled) {
    sender().setLogDirectory("sender\\logs\\");
    sender().setMyPartyId("a\\b");
    senderWriteConfigFile(sender());
    expectGolden("sender/sender.xml", "sender-backslash.xml");
}

TEST_F(SenderConfigurationFilesTest, IntegersAreWrittenInDecimalWithoutSign) {
    // The largest 32-bit unsigned value would come out as -1 if it were formatted as signed. Zero
    // is the other end of the range.
    sender().setMaxLogSize(4294967295u);
    sender().setDbPollInterval(0);
    senderWriteConfigFile(sender());
    expectGolden("sender/sender.xml", "sender-largest.xml");
}

TEST_F(SenderConfigurationFilesTest, ValuesAreEscapedBeforeBackslashesAreDoubled) {
    sender().setUseWebProxy(true);
    sender().setProxyPassword("p<w&\"d\\x");
    sender().setMyDomain("host\">");
    senderWriteConfigFile(sender());

    const std::string written = Directory.read("sender/sender.xml");
    // The value p<w&"d\x becomes p&lt;w&amp;"d\\x in the file: markup characters turn into
    // entities, the backslash is doubled, and the quote stays as it is because element text does
    // not need it escaped.
    EXPECT_NE(std::string::npos, written.find("\t<proxyPasswd>p&lt;w&amp;\"d\\\\x</proxyPasswd>\n"))
        << written;
    const KOVAparsedXml parsed(written);
    ASSERT_TRUE(parsed.WellFormed) << parsed.Error;
    // KOVA MS reads the doubled backslash as one.
    EXPECT_EQ("p<w&\"d\\\\x", parsed.first("proxyPasswd"));
    EXPECT_EQ("host\">", parsed.first("myDomain"));
}

TEST_F(SenderConfigurationFilesTest, RouteMapListsTheRoutesInOrder) {
    // With no routes the writer still has to produce a file, not skip it.
    senderWriteRouteMap(sender());
    expectGolden("sender/routemap.xml", "routemap-empty.xml");

    addRoute("Local");
    senderWriteRouteMap(sender());
    expectGolden("sender/routemap.xml", "routemap-one.xml");

    // A second route with the same name is kept as an entry of its own; duplicates are not merged.
    addRoute("Local");
    senderWriteRouteMap(sender());
    expectGolden("sender/routemap.xml", "routemap-two-local.xml");
}

TEST_F(SenderConfigurationFilesTest, RouteMapNamesComeBackFromTheParser) {
    addRoute("A&B");
    addRoute("<C>");
    sender().setRouteMap("maps/routes.xml");
    senderWriteRouteMap(sender());

    const KOVAparsedXml parsed(Directory.read("maps/routes.xml"));
    ASSERT_TRUE(parsed.WellFormed) << parsed.Error;
    // The route's name is written to two elements, Name and Cpa, so both lists are checked, in the
    // order the routes were added.
    EXPECT_EQ((std::vector<std::string>{"A&B", "<C>"}), parsed.Values.at("Name"));
    EXPECT_EQ((std::vector<std::string>{"A&B", "<C>"}), parsed.Values.at("Cpa"));
}

TEST_F(SenderConfigurationFilesTest, EncryptionTemplateIsTheSameWhateverTheConfiguration) {
    senderWriteEncryptionTemplate(sender());
    expectGolden("sender/encryptiontemplate.xml", "encryptiontemplate.xml");
    EXPECT_TRUE(KOVAparsedXml(Directory.read("sender/encryptiontemplate.xml")).WellFormed);

    // A route, the party id and the proxy switch all change, yet the content must stay the same.
    // The template setting decides only where the file goes.
    addRoute("Local");
    sender().setMyPartyId("other");
    sender().setUseWebProxy(true);
    sender().setEncryptionTemplate("sender/other.xml");
    senderWriteEncryptionTemplate(sender());
    expectGolden("sender/other.xml", "encryptiontemplate.xml");
}

TEST_F(SenderConfigurationFilesTest, AFailedWriteLeavesThePreviousFileWhole) {
    senderWriteConfigFile(sender());
    addRoute("Local");
    senderWriteRouteMap(sender());
    // Both files now differ from what the configuration would produce, so a write that got through
    // would no longer match the golden files.
    sender().setMyPartyId("changed");
    addRoute("Second");

    // The limit of 64 bytes is below the size of either file, so each write breaks off partway.
    EXPECT_TRUE(failsWithFileSizeLimit([&] { senderWriteConfigFile(sender()); }, 64));
    EXPECT_TRUE(failsWithFileSizeLimit([&] { senderWriteRouteMap(sender()); }, 64));
    expectGolden("sender/sender.xml", "sender-defaults.xml");
    expectGolden("sender/routemap.xml", "routemap-one.xml");

    // Byte 0x1F is a control character that XML 1.0 cannot carry. The file still holds the
    // defaults afterwards because the "changed" party id never reached it either.
    sender().setMyPartyId(COLstring("bad\x1f"));
    EXPECT_THROW(senderWriteConfigFile(sender()), COLerror);
    expectGolden("sender/sender.xml", "sender-defaults.xml");
}

} // namespace
