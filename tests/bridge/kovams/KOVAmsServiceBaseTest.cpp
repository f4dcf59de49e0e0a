// Tests of what the sender's and receiver's controllers share: the CPA files, the emptying of a
// CPA directory, the route-name checks and the name of KOVA MS's daily log file.
#include "COLerror.h"
#include "KOVAclock.h"
#include "KOVAmsFilesTestSupport.h"
#include "KOVAreceiverService.h"
#include "KOVAsenderService.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// The error's text when fn throws a COLerror with the code, else a note of what happened.
template <class Function>
std::string errorOf(Function fn, uint32_t expectedCode = 0x80000100) {
    // A wrong code or a missing error comes back as a note rather than failing here, so the
    // caller's EXPECT_EQ prints what happened beside the text it wanted. An exception that is not
    // a COLerror passes through to the test framework.
    try {
        fn();
    } catch (const COLerror& error) {
        if (error.Code() != expectedCode) {
            return "code " + std::to_string(error.Code());
        }
        return error.Description();
    }
    return "<no error>";
}

// True for a directory as well as for a file, which the checks on folder.xml and on the CPA
// directory itself rely on. Whatever makes stat fail counts as absent.
bool exists(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

// The helpers hand out references into the fixture's own Configuration. Tests keep a route's
// reference while they add a further route and change it later, so adding a route must not move
// the ones already there.
class KOVAmsServiceBaseTest : public KOVAmsFilesTest {
protected:
    ReceiverConfiguration& receiver() { return Configuration.receiver(); }
    SenderConfiguration& sender() { return Configuration.sender(); }

    ReceiverRoute& addReceiverRoute(const char* name) {
        ReceiverRoute& route = receiver().addReceiverRoute();
        // Defaults go in before the name, so the name given by the test stands whatever the
        // defaults set.
        receiverRouteSetDefaults(route);
        route.setCpaName(name);
        return route;
    }
    SenderRoute& addSenderRoute(const char* name) {
        SenderRoute& route = sender().addSenderRoute();
        senderRouteSetDefaults(route);
        route.setCpaName(name);
        return route;
    }
};

TEST_F(KOVAmsServiceBaseTest, CpaFilesOfBothServicesNameTheirPartiesInOrder) {
    ReceiverRoute& in = addReceiverRoute("Inbound");
    in.setSenderPartyId("remote-sender");
    in.setSenderDomain("sender.example.org");
    in.setSenderPort(8443);
    SenderRoute& out = addSenderRoute("Outbound");
    out.setReceiverPartyId("remote-receiver");
    out.setReceiverDomain("receiver.example.org");
    out.setReceiverPort(9443);
    // The log has to be attached before the services run, or their entries would not reach Log.
    captureLog();

    KOVAreceiverService(receiver()).receiverWriteCpaFiles();
    KOVAsenderService(sender()).senderWriteCpaFiles();

    expectGolden("receiver/CPA/Inbound.xml", "cpa-receiver.xml");
    expectGolden("sender/CPA/Outbound.xml", "cpa-sender.xml");
    const std::string log = str(Log);
    // The slash binds tighter than the plus, so the full path is built first and then joined to
    // the message. The log entry ends with CR LF, while expectGolden refuses any CR in the CPA
    // files.
    EXPECT_NE(std::string::npos, log.find("KOVA MS Receiver: Creating the CPA file: " +
                                          Directory / "receiver/CPA/Inbound.xml\r\n"))
        << log;
    EXPECT_NE(std::string::npos,
              log.find("KOVA MS Sender: Creating the CPA file: " + Directory / "sender/CPA/Outbound.xml\r\n"))
        << log;
}

TEST_F(KOVAmsServiceBaseTest, RewritingAfterARenameLeavesOnlyTheNewFileAndKeepsOtherNames) {
    ReceiverRoute& route = addReceiverRoute("Before");
    addReceiverRoute("Second");
    KOVAreceiverService service(receiver());
    service.receiverWriteCpaFiles();
    // Three neighbours probe what the emptying picks: another extension stays, .XML in upper case
    // goes like .xml, and a directory stays even though its name ends in .xml.
    Directory.write("receiver/CPA/notes.txt", "kept");
    Directory.write("receiver/CPA/Upper.XML", "an old file in upper case");
    Directory.makeDir("receiver/CPA/folder.xml");
    ASSERT_TRUE(exists(Directory / "receiver/CPA/Before.xml"));

    // The service was built before the rename, so its second write must read the route's name from
    // the configuration again instead of reusing what it saw first.
    route.setCpaName("After");
    service.receiverWriteCpaFiles();

    EXPECT_FALSE(exists(Directory / "receiver/CPA/Before.xml"));
    EXPECT_FALSE(exists(Directory / "receiver/CPA/Upper.XML"));
    EXPECT_TRUE(exists(Directory / "receiver/CPA/After.xml"));
    EXPECT_TRUE(exists(Directory / "receiver/CPA/Second.xml"));
    EXPECT_EQ("kept", Directory.read("receiver/CPA/notes.txt"));
    EXPECT_TRUE(exists(Directory / "receiver/CPA/folder.xml"));
}

TEST_F(KOVAmsServiceBaseTest, DeletingTheLastRouteLeavesNoCpaFile) {
    addSenderRoute("Local");
    KOVAsenderService service(sender());
    service.senderWriteCpaFiles();
    ASSERT_TRUE(exists(Directory / "sender/CPA/Local.xml"));

    // With no route left there is nothing to write, yet the call must still clear the old file and
    // leave the directory in place.
    sender().removeSenderRoute(0);
    service.senderWriteCpaFiles();

    EXPECT_FALSE(exists(Directory / "sender/CPA/Local.xml"));
    EXPECT_TRUE(exists(Directory / "sender/CPA"));
}

TEST_F(KOVAmsServiceBaseTest, RewritingReplacesTheFileOfARouteThatStaysWithoutRemovingItFirst) {
    // KOVA MS's sender reads a route's CPA file while the routes are written again: a moment
    // without the file fails the messages it sends then.
    addSenderRoute("Local");
    addSenderRoute("Gone");
    KOVAsenderService service(sender());
    service.senderWriteCpaFiles();
    sender().removeSenderRoute(1);
    sender().senderRoute(0).setReceiverPartyId("changed");
    // The watch starts after the first write, so only the rewriting is recorded. Non-blocking mode
    // makes read fail once the queue is empty, which ends the loop below instead of hanging the
    // test.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_LE(0, watch);
    // A rename onto an existing name reports IN_MOVED_TO for the directory and no IN_DELETE.
    // Removing Local.xml first would therefore show up as an extra "deleted Local.xml", and
    // overwriting it in place would show no "placed" at all.
    ASSERT_LE(0, ::inotify_add_watch(watch, (Directory / "sender/CPA").c_str(), IN_DELETE | IN_MOVED_TO));

    service.senderWriteCpaFiles();

    std::vector<std::string> events;
    // One read can return several events of varying length; the alignment lets the buffer's start
    // be viewed as an inotify_event.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t size; (size = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // Names that begin with a dot are left out, so only the visible files count in the
            // expected sequence.
            if (event->len > 0 && event->name[0] != '.') {
                events.push_back(std::string(event->mask & IN_DELETE ? "deleted " : "placed ") + event->name);
            }
            // The length covers the name with its padding, so header plus length lands on the next
            // event.
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    // The order matters too: the file that stays is replaced before the leftover of the removed
    // route is deleted.
    EXPECT_EQ((std::vector<std::string>{"placed Local.xml", "deleted Gone.xml"}), events);
    EXPECT_NE(std::string::npos, Directory.read("sender/CPA/Local.xml").find(">changed<"));
}

TEST_F(KOVAmsServiceBaseTest, CheckNameRefusesTheCharactersOfNoFileName) {
    // The final dot is itself one of the refused characters, as "a.b" shows.
    const std::string tail = "\" is not a valid name. It cannot contain any of the following characters: "
                             "\\ / : * ? \" < > | .";
    const char* refused[] = {"a\\b", "a/b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b", "a.b",
                             // several at once: the text is the same
                             "..\\x"};
    for (const char* name : refused) {
        EXPECT_EQ("The name \"" + std::string(name) + tail,
                  errorOf([&] { KOVAmsServiceBase::checkName(name); }))
            << name;
    }
    // Spaces, an ampersand and even the empty name pass; this check looks only for the listed
    // characters.
    const char* accepted[] = {"Local", "Route 2", "ABC xyz 0123456789", "A&B", ""};
    for (const char* name : accepted) {
        EXPECT_NO_THROW(KOVAmsServiceBase::checkName(name)) << name;
    }
}

TEST_F(KOVAmsServiceBaseTest, UniqueNamesCompareExactlyAndSkipTheRouteBeingChanged) {
    addReceiverRoute("Local");
    addReceiverRoute("Remote");
    addSenderRoute("Local");
    KOVAreceiverService receiving(receiver());
    KOVAsenderService sending(sender());
    const std::string taken = "The name \"Local\" is not a unique name.";

    EXPECT_EQ(taken, errorOf([&] { receiving.checkUniqueName("Local"); }));
    EXPECT_EQ(taken, errorOf([&] { sending.checkUniqueName("Local"); }));
    // The second argument is the index of the route to skip. Skipping 1 ("Remote") still meets
    // "Local" at 0 and throws; skipping 0 leaves no clash.
    EXPECT_EQ(taken, errorOf([&] { receiving.checkUniqueNameExcept("Local", 1); }));
    EXPECT_NO_THROW(receiving.checkUniqueNameExcept("Local", 0));
    EXPECT_NO_THROW(sending.checkUniqueNameExcept("Local", 0));
    // Case counts, and so does every byte.
    EXPECT_NO_THROW(receiving.checkUniqueName("local"));
    EXPECT_NO_THROW(sending.checkUniqueName("LOCAL"));
    EXPECT_NO_THROW(receiving.checkUniqueName("Local "));
    // "Remote" is taken only among the receiver's routes, so names need to be unique within one
    // service, not across both.
    EXPECT_NO_THROW(sending.checkUniqueName("Remote"));
}

TEST_F(KOVAmsServiceBaseTest, LogFileNameAndPathFollowTheClock) {
    const struct {
        COLdateTime Today;
        const char* Name;
    } cases[] = {
        {COLdateTime(2027, 1, 1, 0, 0, 0), "log.20270101.txt"},
        {COLdateTime(2026, 12, 31, 23, 59, 59), "log.20261231.txt"},
        {COLdateTime(2009, 10, 9, 12, 0, 0), "log.20091009.txt"},
    };
    for (const auto& row : cases) {
        // The clock setting outlasts the loop: its last row, 9 October 2009, gives the
        // log.20091009.txt expected in the paths below. Month and day are padded to two digits.
        KOVAclock::set(row.Today);
        COLstring name;
        COLostream stream(name);
        KOVAmsServiceBase::logFileName(stream);
        EXPECT_EQ(row.Name, str(name));
    }

    receiver().setLogDirectory("receiver/own logs/");
    // The old content shows that logFilePath replaces the string rather than appending; the
    // sender's call below reuses it for the same reason.
    COLstring path("left over");
    KOVAreceiverService(receiver()).logFilePath(path);
    EXPECT_EQ(Directory / "receiver/own logs/log.20091009.txt", str(path));
    KOVAsenderService(sender()).logFilePath(path);
    EXPECT_EQ(Directory / "sender/logs/log.20091009.txt", str(path));
    // The clock is shared state, so it goes back to system time for the tests that follow.
    KOVAclock::useSystemTime();
}

TEST_F(KOVAmsServiceBaseTest, ValuesThatXmlMustEscapeComeBackFromTheParser) {
    ReceiverRoute& route = addReceiverRoute("A&B");
    route.setSenderPartyId("id <1> & \"2\"");
    // Unescaped, the quote would end the uri attribute and open an element named evil, which the
    // last check looks for.
    route.setSenderDomain("host\"><evil x=\"");
    receiver().setMyDomain("my&host");

    KOVAreceiverService(receiver()).receiverWriteCpaFiles();

    const KOVAparsedXml cpa(Directory.read("receiver/CPA/A&B.xml"));
    ASSERT_TRUE(cpa.WellFormed) << cpa.Error;
    // Stops the test before the indexing below can run past the end. The remote party comes first
    // and the receiver's own second, for both PartyId and the endpoints.
    ASSERT_EQ(2u, cpa.Values.at("PartyId").size());
    EXPECT_EQ("id <1> & \"2\"", cpa.Values.at("PartyId")[0]);
    EXPECT_EQ("receiver", cpa.Values.at("PartyId")[1]);
    EXPECT_EQ("host\"><evil x=\":8080/kovams21/receivefile", cpa.Values.at("Endpoint@uri")[0]);
    EXPECT_EQ("my&host:8080/kovams21/receivefile", cpa.Values.at("Endpoint@uri")[1]);
    EXPECT_EQ(0u, cpa.Values.count("evil"));
}

TEST_F(KOVAmsServiceBaseTest, AFailedWriteStopsAndKeepsTheFilesWrittenBefore) {
    addSenderRoute("First");
    SenderRoute& second = addSenderRoute("Second");
    // The hex escape ends at the "i", which is no hex digit, so the value is "bad", the byte 0x01
    // and "id".
    second.setReceiverPartyId(COLstring("bad\x01id"));
    EXPECT_EQ("The value holds the control byte 0x01, which XML cannot carry.",
              errorOf([&] { KOVAsenderService(sender()).senderWriteCpaFiles(); }));
    // Routes are written in order, so First is complete before Second fails, and the failed write
    // leaves no partial file under Second's name.
    EXPECT_TRUE(exists(Directory / "sender/CPA/First.xml"));
    EXPECT_FALSE(exists(Directory / "sender/CPA/Second.xml"));
}

TEST_F(KOVAmsServiceBaseTest, ARouteThatStaysKeepsItsFileUntilTheNewOneReplacesIt) {
    // KOVA MS reads the files while they are rewritten: a failure before a route's turn shows
    // that its file was not removed beforehand.
    SenderRoute& first = addSenderRoute("First");
    addSenderRoute("Stays");
    KOVAsenderService service(sender());
    service.senderWriteCpaFiles();
    const std::string before = Directory.read("sender/CPA/Stays.xml");
    // Spoiling the first route makes the rewrite throw before it reaches "Stays", whose file must
    // then still hold its earlier bytes.
    first.setReceiverPartyId(COLstring("bad\x01id"));
    EXPECT_THROW(service.senderWriteCpaFiles(), COLerror);
    EXPECT_EQ(before, Directory.read("sender/CPA/Stays.xml"));
}

} // namespace
