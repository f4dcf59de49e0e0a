// Tests of the test double of KOVA MS, with the service's own descriptor and acknowledgement.
#include "KOVAmsTestDouble.h"
#include "COLlocker.h"
#include "COLtestSupport.h"
#include "KOVAmsConfiguration.h"
#include "TREnamespace.h"
#include "TRErootInstance.h"
#include "TREtypeLock.h"
#include "TestExecutableDirectory.h"
#include "acknowledgement.h"
#include "fileDescriptor.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {

// Checks the KOVA MS test double against the service's own configuration, descriptor and
// acknowledgement records, so both ends of the file exchange are held to the same format. The
// fixture's handOver plays the sending side by writing a payload and then its descriptor. The
// double reads the pair, acknowledges it and moves it on, and transportStatusOf loads the
// acknowledgement through the service's record class. Paths are compared below one executable
// directory, and the shared TRE namespace is shut down before and after each test.
std::string str(const COLstring& text) { return std::string(text.c_str(), text.size()); }

/// What the service's reader makes of an acknowledgement file: its transportStatus.
std::string transportStatusOf(const std::string& path) {
    // The lock is declared first so that it is destroyed last: it covers the loading of the record
    // and also the end of record and root.
    COLlocker lock(TREtypeLock());
    TRErootInstance root;
    acknowledgement record;
    record.initialize(root.instance());
    record.load(path.c_str());
    return str(record.transportStatus());
}

struct FreshRegistry {
    FreshRegistry() { TREnamespace::shutdown(); }
    ~FreshRegistry() { TREnamespace::shutdown(); }
};

class KOVAmsTestDoubleTest : public testing::Test {
protected:
    KOVAmsTestDoubleTest() {
        Directory.write("Installation.conf", "DefaultKeyStorePassword=mossfern\n"
                                             "DefaultServiceKey=k7w4q9\n"
                                             "DefaultServiceSeed=740385617294058316927340\n");
        Configuration.initialize(Root.instance());
        Configuration.setDefaults();
    }

    /// A payload and its descriptor, as the LLP server hands message 7 of route "CPA" over.
    void handOver(bool waitForAck, const std::string& message = "MSH|^~\\&|A\r") {
        // One name ties the files of a message together: the payload CPA.7, the descriptor
        // CPA.7.xml and the acknowledgement CPA.7.txt. The payload is written before the
        // descriptor, because a reader that finds a descriptor expects its payload to exist.
        const std::string name = "CPA.7";
        Directory.makeDir("sender");
        Directory.makeDir("sender/outgoing");
        Directory.write("sender/outgoing/" + name, message);
        TRErootInstance root;
        fileDescriptor descriptor;
        descriptor.initialize(root.instance());
        descriptor.setRecordId(7);
        descriptor.setPayloadFile((Directory / ("sender/outgoing/" + name)).c_str());
        descriptor.setDestinationFilename(name.c_str());
        descriptor.setRouteInfo("CPA");
        descriptor.setPriority(1);
        if (waitForAck) {
            // Without this member the descriptor asks for no acknowledgement, and
            // acknowledgementPath then throws. The path given here has no extension; the double
            // adds ".txt".
            descriptor.setAcknowledgementFile((Directory / ("sender/filesend_acks/" + name)).c_str());
        }
        descriptor.saveNew((Directory / ("sender/filedescriptors/" + name + ".xml")).c_str());
    }

    // The order of these members matters. They are built from the top down and destroyed from the
    // bottom up, so the namespace is shut down before Root exists and again after Configuration
    // and Root are gone.
    FreshRegistry Registry;
    TestExecutableDirectory Directory;
    TRErootInstance Root;
    KOVAmsConfiguration Configuration;
};

TEST_F(KOVAmsTestDoubleTest, DirectoriesComeFromTheConfiguration) {
    KOVAmsTestDouble kovams(Configuration, Directory);
    EXPECT_EQ(Directory / "sender/filedescriptors/", kovams.descriptorDirectory());
    EXPECT_EQ(Directory / "sender/outgoing/", kovams.outgoingDirectory());
    EXPECT_EQ(Directory / "sender/filesend_acks/", kovams.ackDirectory());
    EXPECT_EQ(Directory / "sender/processed/", kovams.processedDirectory());
    EXPECT_EQ(Directory / "sender/incoming/", kovams.senderIncomingDirectory());
    EXPECT_EQ(Directory / "receiver/incoming/", kovams.receiverIncomingDirectory());
    EXPECT_EQ(Directory / "receiver/logs/", kovams.logDirectory(KOVAmsTestDouble::Receiver));
}

TEST_F(KOVAmsTestDoubleTest, ReadsTheServicesDescriptorAndAcknowledgesIt) {
    KOVAmsTestDouble kovams(Configuration, Directory);
    // Nothing has been handed over yet, so this wait has to run out; 20 ms keeps the test short.
    EXPECT_FALSE(kovams.waitForDescriptors(1, std::chrono::milliseconds(20)));
    handOver(true);
    ASSERT_TRUE(kovams.waitForDescriptors(1));
    ASSERT_EQ(std::vector<std::string>{"CPA.7.xml"}, kovams.descriptors());

    const KOVAmsTestDouble::Descriptor sent = kovams.readDescriptor("CPA.7.xml");
    EXPECT_EQ("MSH|^~\\&|A\r", sent.Payload);
    EXPECT_EQ("7", sent.member("recordId"));
    EXPECT_EQ("CPA", sent.member("routeInfo"));
    // handOver sets only six members, so this count shows that unset members are written and read
    // as well.
    EXPECT_EQ(32u, sent.Members.size());

    // Both forms go to the same path, so the second acknowledgement replaces the first, and the
    // service's reader has to accept members given as elements and as attributes.
    for (KOVAmsTestDouble::EForm form : {KOVAmsTestDouble::Elements, KOVAmsTestDouble::Attributes}) {
        const std::string path = kovams.acknowledge(sent, "success", "", form);
        EXPECT_EQ(Directory / "sender/filesend_acks/CPA.7.txt", path);
        EXPECT_EQ("success", transportStatusOf(path));
        // Written under another name and renamed: nothing else is left in the directory.
        EXPECT_EQ(std::vector<std::string>{"CPA.7.txt"}, KOVAmsTestDouble::filesIn(kovams.ackDirectory()));
    }

    const std::string processed = kovams.moveToProcessed("CPA.7.xml");
    EXPECT_EQ(Directory / "sender/processed/CPA.7.xml", processed);
    EXPECT_TRUE(kovams.descriptors().empty());
}

TEST_F(KOVAmsTestDoubleTest, RefusesWhatKovaMsCouldNotSend) {
    KOVAmsTestDouble kovams(Configuration, Directory);
    handOver(false);
    // No acknowledgement asked for.
    EXPECT_THROW(kovams.acknowledgementPath(kovams.readDescriptor("CPA.7.xml")), std::runtime_error);

    // The valid text is the base of the spoiled variants below and is put back afterwards for the
    // payload check.
    const std::string full = Directory.read("sender/filedescriptors/CPA.7.xml");
    struct Case {
        std::string Xml;
        const char* Problem;
    };
    // Each case spoils one thing. Half the text leaves elements open. The erase cuts from
    // "<service>" up to "<action>", so just the service member goes. The replace swaps the 16
    // characters of "<fileDescriptor>" for a start tag with an action attribute, so action occurs
    // both as an attribute and as an element.
    const Case cases[] = {
        {full.substr(0, full.size() / 2), "not well-formed"},
        {"<acknowledgement/>", "the root is acknowledgement"},
        {std::string(full).erase(full.find("\t<service>"),
                                 full.find("\t<action>") - full.find("\t<service>")),
         "the member service is missing"},
        {std::string(full).replace(0, 16, "<fileDescriptor action=\"x\">"), "given twice"},
    };
    for (const Case& c : cases) {
        Directory.write("sender/filedescriptors/CPA.7.xml", c.Xml);
        try {
            kovams.readDescriptor("CPA.7.xml");
            ADD_FAILURE() << "no error for " << c.Xml;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string::npos, std::string(error.what()).find(c.Problem)) << error.what();
        }
    }

    // The payload must exist beside it.
    Directory.write("sender/filedescriptors/CPA.7.xml", full);
    // The descriptor is whole again, so the absent payload is the one reason left for the throw.
    std::remove((Directory / "sender/outgoing/CPA.7").c_str());
    EXPECT_THROW(kovams.readDescriptor("CPA.7.xml"), std::runtime_error);
}

TEST_F(KOVAmsTestDoubleTest, HalfAnAcknowledgementIsNotReadable) {
    KOVAmsTestDouble kovams(Configuration, Directory);
    const std::string path = Directory / "sender/filesend_acks/CPA.9.txt";
    const std::string text =
        KOVAmsTestDouble::acknowledgementText("failure", "E-3", KOVAmsTestDouble::Elements);
    // The file stands under its final name while it is incomplete, unlike one written by
    // acknowledge, which is renamed into place. The reader must fail at this stage and succeed
    // once writeRest has added the remainder.
    KOVAmsTestDouble::writeFirstHalf(path, text);
    EXPECT_NE("", errorOf([&] { transportStatusOf(path); }));
    KOVAmsTestDouble::writeRest(path, text);
    EXPECT_EQ(text, Directory.read("sender/filesend_acks/CPA.9.txt"));
    EXPECT_EQ("failure", transportStatusOf(path));
}

TEST_F(KOVAmsTestDoubleTest, DeliversMessagesAndWritesLogLines) {
    KOVAmsTestDouble kovams(Configuration, Directory);
    const std::string path = kovams.deliver("LAB.0001", "MSH|^~\\&|B\r");
    EXPECT_EQ(Directory / "receiver/incoming/LAB.0001", path);
    EXPECT_EQ("MSH|^~\\&|B\r", Directory.read("receiver/incoming/LAB.0001"));
    // A delivery may leave nothing behind in the staging directory.
    EXPECT_TRUE(KOVAmsTestDouble::filesIn(Directory / "kovams-staging").empty());

    // The day passed in chooses the file, here log.20260305.txt, so the test does not depend on
    // the clock. The second writeLog appends to that file, and each line ends with CR LF.
    const COLdateTime day(2026, 3, 5, 23, 59, 59);
    kovams.writeLog(KOVAmsTestDouble::Sender, {"<E>text 1", "text 2"}, day);
    const std::string log = kovams.writeLog(KOVAmsTestDouble::Sender, {"<I>text 3"}, day);
    EXPECT_EQ(Directory / "sender/logs/log.20260305.txt", log);
    EXPECT_EQ("<E>text 1\r\ntext 2\r\n<I>text 3\r\n", Directory.read("sender/logs/log.20260305.txt"));
}

} // namespace
