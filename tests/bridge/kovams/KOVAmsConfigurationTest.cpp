// Tests of the KOVA MS configuration records: defaults, routes, the XML form, passwords.xml.
#include "KOVAmsConfiguration.h"
#include "COLtestSupport.h"
#include "TREXMLsink.h"
#include "TREXMLsource.h"
#include "TREnamespace.h"
#include "TRErootInstance.h"
#include "TestExecutableDirectory.h"
#include "passwordFile.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

// Copies by size instead of up to the first NUL, so a stray zero byte inside a value makes a
// comparison fail rather than being cut off unseen.
std::string str(const COLstring& text) { return std::string(text.c_str(), text.size()); }

// The source is handed the address of out when it is built and fills it during writeAll, so out
// may be converted only after that call has returned.
std::string written(TREinstance& instance) {
    COLstring out;
    TREXMLsource source(instance, &out);
    source.writeAll(COLsource::COL_SOURCE_DEFAULT_CHUNK_SIZE);
    return str(out);
}

// Feeds the whole text in a single write with its explicit size, so nothing depends on a
// terminating NUL. Parse errors are not caught here and reach the calling test.
void read(TREinstanceComplex& instance, const std::string& xml) {
    TREXMLsink reader(instance, true, nullptr);
    reader.write(xml.data(), static_cast<uint32_t>(xml.size()));
    reader.flush();
}

// Binary mode keeps line ends as they are, since the tests compare byte for byte. A file that
// cannot be opened yields an empty string, which shows up as a failed comparison in the caller and
// not as an error here.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test a fresh directory with its own Installation.conf, an empty tree root and a
// configuration bound to that root. Tests reach the same data in two ways: through the getters and
// setters of Configuration, and as XML through Root.instance().
class KOVAmsConfigurationTest : public testing::Test {
protected:
    // The members are already built when this body runs. The three settings turn up again in the
    // expected values: the first as both passwords of the password file, the other two as service
    // key and seed of sender and receiver. A test that needs a setting to be missing overwrites
    // the file afterwards.
    KOVAmsConfigurationTest() {
        TREnamespace::shutdown();
        Directory.write("Installation.conf", "DefaultKeyStorePassword=mossfern\n"
                                             "DefaultServiceKey=k7w4q9\n"
                                             "DefaultServiceSeed=740385617294058316927340\n");
        Configuration.initialize(Root.instance());
    }
    // A destructor body runs before the members are destroyed, so the shutdown happens while Root
    // and Configuration still exist.
    ~KOVAmsConfigurationTest() override { TREnamespace::shutdown(); }

    // The order of these members matters: they are destroyed in reverse, so Configuration goes
    // before the Root whose instance it was initialized with, and the directory goes last.
    TestExecutableDirectory Directory;
    TRErootInstance Root;
    KOVAmsConfiguration Configuration;
};

// The service key and seed of the top record start out empty although Installation.conf sets both.
// The installation's values go to the sender and receiver records instead, as the next two tests
// show.
TEST_F(KOVAmsConfigurationTest, DefaultsOfTheConfiguration) {
    Configuration.setDefaults();
    EXPECT_EQ("common/passwords", str(Configuration.passwordFile()));
    EXPECT_FALSE(Configuration.validKeyStore());
    EXPECT_EQ("common/dummykeystore.pfx", str(Configuration.keyStoreFile()));
    EXPECT_EQ("", str(Configuration.originalKeyStoreFile()));
    EXPECT_EQ("", str(Configuration.serviceKey()));
    EXPECT_EQ("", str(Configuration.serviceSeed()));
}

TEST_F(KOVAmsConfigurationTest, DefaultsOfTheReceiver) {
    Configuration.setDefaults();
    ReceiverConfiguration& r = Configuration.receiver();
    // Each pair holds the expected text first and the getter's result second. The two password
    // fields hold the words keyStorePassword and trustStorePassword, which are also the element
    // names in passwords.xml; the password itself does not appear in this record.
    const std::pair<std::string, std::string> strings[] = {
        {"receiver/logs/", str(r.logDirectory())},
        {"receiver/incoming/", str(r.incomingDirectory())},
        {"receiver/CPA/", str(r.cpaDirectory())},
        {"receiver/signingcerts/", str(r.signingCertsDirectory())},
        {"receiver/servicemap.xml", str(r.serviceMap())},
        {"", str(r.queueMap())},
        {"common/passwords", str(r.passwordFile())},
        {"common/dummykeystore.pfx", str(r.keyStore())},
        {"common/cacerts", str(r.trustStore())},
        {"receiver", str(r.myPartyId())},
        {"localhost", str(r.myDomain())},
        {"keyStorePassword", str(r.keyStorePassword())},
        {"trustStorePassword", str(r.trustStorePassword())},
        {"error", str(r.logLevel())},
        {"k7w4q9", str(r.serviceKey())},
        {"740385617294058316927340", str(r.serviceSeed())},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong default. A
    // report shows both values but not the getter, so the row has to be found by its expected
    // text.
    for (const auto& [expected, actual] : strings) {
        EXPECT_EQ(expected, actual);
    }
    EXPECT_EQ(8080u, r.myPort());
    EXPECT_EQ(10000000u, r.maxLogSize());
    EXPECT_TRUE(r.logArchive());
    EXPECT_FALSE(r.signatureRequired());
    EXPECT_FALSE(r.payloadToDb());
    EXPECT_FALSE(r.usePersistentCache());
    EXPECT_TRUE(r.applevelCaching());
    EXPECT_EQ(1000u, r.maxCacheEntries());
    EXPECT_EQ(10000000u, r.maxCacheBytes());
    EXPECT_EQ(0u, r.countOfReceiverRoute());
}

TEST_F(KOVAmsConfigurationTest, DefaultsOfTheSender) {
    Configuration.setDefaults();
    SenderConfiguration& s = Configuration.sender();
    // The proxy port is a string, unlike myPort, so its default is empty text and not 0. Service
    // key and seed must be the same as the receiver's, since both come from the same two settings.
    const std::pair<std::string, std::string> strings[] = {
        {"sender/filedescriptors/", str(s.fileDescriptorDirectory())},
        {"sender/outgoing/", str(s.outgoingDirectory())},
        {"sender/filesend_acks/", str(s.ackDirectory())},
        {"sender/processed/", str(s.processedDirectory())},
        {"sender/incoming/", str(s.incomingDirectory())},
        {"sender/CPA/", str(s.cpaDirectory())},
        {"sender/signingcerts/", str(s.signingCertsDirectory())},
        {"sender/logs/", str(s.logDirectory())},
        {"sender/temp/", str(s.tempFilesDirectory())},
        {"sender/routemap.xml", str(s.routeMap())},
        {"sender/encryptiontemplate.xml", str(s.encryptionTemplate())},
        {"sender/ldapCache", str(s.ldapCachePath())},
        {"common/passwords", str(s.passwordFile())},
        {"common/dummykeystore.pfx", str(s.keyStore())},
        {"common/cacerts", str(s.trustedCerts())},
        {"sender", str(s.myPartyId())},
        {"localhost", str(s.myDomain())},
        {"keyStorePassword", str(s.keyStorePassword())},
        {"trustStorePassword", str(s.trustedCertsPassword())},
        {"error", str(s.logLevel())},
        {"loop", str(s.filePollMode())},
        {"XML", str(s.fileDescriptorFormat())},
        {"access", str(s.dbType())},
        {"", str(s.proxyHost())},
        {"", str(s.proxyPort())},
        {"", str(s.proxyUser())},
        {"", str(s.proxyPassword())},
        {"", str(s.ldapProxyRoute())},
        {"", str(s.ldapProxyService())},
        {"", str(s.ldapProxyAction())},
        {"k7w4q9", str(s.serviceKey())},
        {"740385617294058316927340", str(s.serviceSeed())},
    };
    for (const auto& [expected, actual] : strings) {
        EXPECT_EQ(expected, actual);
    }
    // The pair type converts each getter's result to unsigned, so one loop can compare them all.
    const std::pair<unsigned, unsigned> numbers[] = {
        {8080, s.myPort()},           {10000000, s.maxLogSize()},
        {1, s.filePollInterval()},    {5, s.dbPollInterval()},
        {1000, s.maxAttempts()},      {30, s.dataReadTimeOut()},
        {30, s.connectionTimeOut()},  {3600, s.delayedRetryInterval()},
        {160, s.maxDelayedRetries()}, {24, s.ldapCacheTimeoutHours()},
    };
    for (const auto& [expected, actual] : numbers) {
        EXPECT_EQ(expected, actual);
    }
    const std::pair<bool, bool> flags[] = {
        {true, s.logArchive()},       {false, s.responseToDb()}, {true, s.delayedRetry()},
        {true, s.ldapKeyRetrieval()}, {true, s.ldapCache()},     {true, s.syncReply()},
        {false, s.ackRequested()},    {false, s.signedAck()},    {false, s.useWebProxy()},
        {false, s.useLdapProxy()},    {true, s.service()},
    };
    for (const auto& [expected, actual] : flags) {
        EXPECT_EQ(expected, actual);
    }
    // Filling in defaults adds no route: an empty list stays empty. The next test covers lists
    // that already have entries.
    EXPECT_EQ(0u, s.countOfSenderRoute());
}

// The two lists get different lengths, 2 and 3, so that a count taken from the wrong list would
// show. The names A, B and C differ from the default name, which proves that existing routes are
// really overwritten.
TEST_F(KOVAmsConfigurationTest, DefaultsResetEveryRouteAndKeepTheirNumber) {
    SenderConfiguration& s = Configuration.sender();
    ReceiverConfiguration& r = Configuration.receiver();
    for (const char* name : {"A", "B"}) {
        s.addSenderRoute().setCpaName(name);
    }
    for (const char* name : {"A", "B", "C"}) {
        r.addReceiverRoute().setCpaName(name);
    }
    Configuration.setDefaults();
    // These are assertions because the loops below index up to these counts, and an index past the
    // end raises an error.
    ASSERT_EQ(2u, s.countOfSenderRoute());
    ASSERT_EQ(3u, r.countOfReceiverRoute());
    // The defaults of the two route types mirror each other: a sender route names the party
    // "receiver" and a receiver route the party "sender", both on localhost at port 8080.
    for (uint32_t index = 0; index < 2; ++index) {
        SenderRoute& route = s.senderRoute(index);
        EXPECT_EQ("Local", str(route.cpaName()));
        EXPECT_EQ("receiver", str(route.receiverPartyId()));
        EXPECT_EQ("localhost", str(route.receiverDomain()));
        EXPECT_EQ(8080u, route.receiverPort());
    }
    for (uint32_t index = 0; index < 3; ++index) {
        ReceiverRoute& route = r.receiverRoute(index);
        EXPECT_EQ("Local", str(route.cpaName()));
        EXPECT_EQ("sender", str(route.senderPartyId()));
        EXPECT_EQ("localhost", str(route.senderDomain()));
        EXPECT_EQ(8080u, route.senderPort());
        EXPECT_EQ("Client 1", str(route.client()));
    }
}

TEST_F(KOVAmsConfigurationTest, AddAndRemoveRoutes) {
    ReceiverConfiguration& r = Configuration.receiver();
    r.addReceiverRoute().setCpaName("first");
    r.addReceiverRoute().setCpaName("second");
    ReceiverRoute& third = r.addReceiverRoute();
    third.setCpaName("third");
    // Comparing addresses shows that adding returns the stored route itself, not a copy; otherwise
    // the setCpaName calls on the returned reference would be lost.
    EXPECT_EQ(&third, &r.receiverRoute(2));
    EXPECT_EQ(3u, r.countOfReceiverRoute());

    // Removing index 0 moves the later routes down by one: second goes from 1 to 0 and third from
    // 2 to 1. The reference named third is not used after this point.
    r.removeReceiverRoute(0);
    ASSERT_EQ(2u, r.countOfReceiverRoute());
    EXPECT_EQ("second", str(r.receiverRoute(0).cpaName()));
    EXPECT_EQ("third", str(r.receiverRoute(1).cpaName()));

    // Refused before the tree counts as written.
    Root.resetDirty();
    // Two routes are left, so the valid indexes are 0 and 1, and 2 is the first one past the end.
    // Both removing and reading there must raise an error.
    EXPECT_NE("", errorOf([&] { r.removeReceiverRoute(2); }));
    EXPECT_NE("", errorOf([&] { r.receiverRoute(2); }));
    EXPECT_FALSE(Root.isDirty());
    EXPECT_EQ(2u, r.countOfReceiverRoute());

    SenderConfiguration& s = Configuration.sender();
    s.addSenderRoute().setCpaName("x");
    s.addSenderRoute().setCpaName("y");
    s.removeSenderRoute(0);
    ASSERT_EQ(1u, s.countOfSenderRoute());
    EXPECT_EQ("y", str(s.senderRoute(0).cpaName()));
    // One route is left, so index 1 is just past the end here too.
    EXPECT_NE("", errorOf([&] { s.removeSenderRoute(1); }));
}

// The setters do not tidy up paths: a backslash stays a backslash, and no closing slash is added,
// although the default directories mostly end in one.
TEST_F(KOVAmsConfigurationTest, SettersStoreValuesUnchanged) {
    Configuration.receiver().setLogDirectory("receiver\\logs");
    EXPECT_EQ("receiver\\logs", str(Configuration.receiver().logDirectory()));
    Configuration.sender().setLogDirectory("sender/x");
    EXPECT_EQ("sender/x", str(Configuration.sender().logDirectory()));
}

TEST_F(KOVAmsConfigurationTest, XmlFormOfTheDefaults) {
    Configuration.setDefaults();
    const std::string xml = written(Root.instance());
    // The parts are listed in the order in which they must appear. Names that occur in several
    // records, such as ServiceSeed=, are repeated once per record, and the opening tags between
    // them tie each repetition to its own element.
    const std::string order[] = {"<KOVAmsConfiguration PasswordFile=",
                                 "ValidKeyStore=",
                                 "KeyStoreFile=",
                                 "OriginalKeyStoreFile=",
                                 "ServiceKey=",
                                 "ServiceSeed=",
                                 "<Sender FileDescriptorDirectory=",
                                 "OutgoingDirectory=",
                                 "ServiceSeed=",
                                 "<Receiver LogDirectory=",
                                 "IncomingDirectory=",
                                 "MaxCacheBytes=",
                                 "ServiceKey=",
                                 "ServiceSeed="};
    // Each search starts right behind the previous match. If ValidKeyStore= is found at 50, its 14
    // characters move the next start to 64. KeyStoreFile= is also the tail of
    // OriginalKeyStoreFile=; were the shorter attribute missing, its search would match inside the
    // longer one, and the search for the longer one would then start behind it.
    size_t at = 0;
    for (const std::string& part : order) {
        const size_t found = xml.find(part, at);
        ASSERT_NE(std::string::npos, found) << part << " after " << at << " in " << xml;
        at = found + part.size();
    }
    EXPECT_EQ(std::string::npos, xml.find("<SenderRoute")) << xml;
    EXPECT_EQ(std::string::npos, xml.find("<ReceiverRoute")) << xml;
}

TEST_F(KOVAmsConfigurationTest, RoutesRoundTripByteForByte) {
    Configuration.setDefaults();
    SenderRoute& sent = Configuration.sender().addSenderRoute();
    // The new route was added after setDefaults had run, so that call could not reach it and the
    // route needs its own defaults.
    senderRouteSetDefaults(sent);
    // These three characters have a meaning in XML, so the value survives the round trip only if
    // writing escapes them and reading undoes it.
    sent.setCpaName("Out<&>");
    ReceiverRoute& received = Configuration.receiver().addReceiverRoute();
    receiverRouteSetDefaults(received);
    // A port other than the default 8080 lets the checks tell a value that was read from one that
    // was merely filled in.
    received.setSenderPort(9090);
    const std::string xml = written(Root.instance());
    EXPECT_NE(std::string::npos,
              xml.find("<ReceiverRoute CpaName=\"Local\" SenderPartyId=\"sender\" SenderDomain=\"localhost\" "
                       "SenderPort=\"9090\" Client=\"Client 1\">"))
        << xml;

    TRErootInstance other;
    KOVAmsConfiguration copy;
    copy.initialize(other.instance());
    read(other.instance(), xml);
    copy.initialize(other.instance());
    // Writing the copy again and comparing the whole text also covers the attributes that no
    // getter below looks at.
    EXPECT_EQ(xml, written(other.instance()));
    ASSERT_EQ(1u, copy.sender().countOfSenderRoute());
    EXPECT_EQ("Out<&>", str(copy.sender().senderRoute(0).cpaName()));
    EXPECT_EQ(9090u, copy.receiver().receiverRoute(0).senderPort());
}

// The file is replaced after the fixture has initialized Configuration, so the error shows that
// the settings are looked up when the defaults are filled in. Key and seed are both missing here,
// and the message names the key.
TEST_F(KOVAmsConfigurationTest, MissingSettingStopsTheDefaults) {
    Directory.write("Installation.conf", "DefaultKeyStorePassword=mossfern\n");
    const std::string path = Directory / "Installation.conf";
    EXPECT_EQ("The installation setting DefaultServiceKey is not set in " + path + ".",
              errorOf([&] { Configuration.setDefaults(); }));
}

// Adds a password record in a root of its own, apart from the configuration's tree. The base
// constructor has already written Installation.conf by the time these members are built.
class passwordFileTest : public KOVAmsConfigurationTest {
protected:
    passwordFileTest() { Passwords.initialize(PasswordRoot.instance()); }

    // PasswordRoot has to stand before Passwords, so that the record is destroyed before the root
    // it is bound to.
    TRErootInstance PasswordRoot;
    passwordFile Passwords;
    std::string Path = Directory / "passwords.xml";
};

TEST_F(passwordFileTest, SixLines) {
    // Both passwords come from the one setting DefaultKeyStorePassword, which is why the same word
    // is expected twice.
    passwordFileSetDefaults(Passwords);
    passwordFileWrite(Passwords, Path.c_str());
    EXPECT_EQ("<?xml version=\"1.0\"?>\n\n<passwordFile>\n"
              "\t<keyStorePassword>mossfern</keyStorePassword>\n"
              "\t<trustStorePassword>mossfern</trustStorePassword>\n"
              "</passwordFile>\n",
              fileText(Path));
    // Only the owner may read and write the file, as it holds passwords in plain text. The mask
    // 0777 drops the file type bits from st_mode before the comparison.
    struct stat status = {};
    ASSERT_EQ(0, ::stat(Path.c_str(), &status));
    EXPECT_EQ(0600u, status.st_mode & 0777);

    // Empty passwords keep their opening and closing tags instead of collapsing to one empty
    // element. The new text is shorter than the old, so the comparison also shows that nothing of
    // the previous file remains behind it.
    Passwords.setKeyStorePassword("");
    Passwords.setTrustStorePassword("");
    passwordFileWrite(Passwords, Path.c_str());
    EXPECT_EQ("<?xml version=\"1.0\"?>\n\n<passwordFile>\n"
              "\t<keyStorePassword></keyStorePassword>\n"
              "\t<trustStorePassword></trustStorePassword>\n"
              "</passwordFile>\n",
              fileText(Path));
}

TEST_F(passwordFileTest, SpecialCharactersAreEscapedAndReadBack) {
    // Each row gives the key store password and then the trust store password. The last row holds
    // the text of an entity: it must come back as the same five characters and not as a single
    // ampersand. The second row adds quotes, a blank and a UTF-8 character.
    const std::string values[][2] = {{"plain", "x"}, {"a<b&c>d", "\"q' \xC3\xA9"}, {"plain", "&amp;"}};
    for (const auto& value : values) {
        Passwords.setKeyStorePassword(value[0].c_str());
        Passwords.setTrustStorePassword(value[1].c_str());
        passwordFileWrite(Passwords, Path.c_str());

        // A new root for every row, so a value left over from the previous row cannot pass for one
        // that was read.
        TRErootInstance root;
        passwordFile back;
        back.initialize(root.instance());
        passwordFileRead(back, Path.c_str());
        EXPECT_EQ(value[0], str(back.keyStorePassword()));
        EXPECT_EQ(value[1], str(back.trustStorePassword()));
    }
    // After the loop the file holds the last row, whose ampersand is escaped once more: &amp; is
    // stored as &amp;amp;.
    EXPECT_NE(std::string::npos, fileText(Path).find("<trustStorePassword>&amp;amp;</trustStorePassword>"));
    Passwords.setKeyStorePassword("a<b&c>d");
    passwordFileWrite(Passwords, Path.c_str());
    EXPECT_NE(std::string::npos,
              fileText(Path).find("<keyStorePassword>a&lt;b&amp;c&gt;d</keyStorePassword>"));
}

TEST_F(passwordFileTest, ReadErrors) {
    // The fixture has only named the path so far, so this first read meets a missing file.
    EXPECT_NE("", errorOf([&] { passwordFileRead(Passwords, Path.c_str()); }));
    // The inner element is not closed before the outer one ends, so the text is not well-formed
    // XML.
    Directory.write("passwords.xml", "<passwordFile><keyStorePassword>x</passwordFile>");
    EXPECT_NE("", errorOf([&] { passwordFileRead(Passwords, Path.c_str()); }));
}

TEST_F(passwordFileTest, MissingSetting) {
    // The replacement drops the password setting but keeps another, so the file exists and can be
    // read, and the error is about the one missing name.
    Directory.write("Installation.conf", "DefaultServiceKey=k\n");
    const std::string path = Directory / "Installation.conf";
    EXPECT_EQ("The installation setting DefaultKeyStorePassword is not set in " + path + ".",
              errorOf([&] { passwordFileSetDefaults(Passwords); }));
}

} // namespace
