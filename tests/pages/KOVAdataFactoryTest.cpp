// KOVAdataFactoryTest.cpp - the "kova" page data over a service whose Configuration.xml lies in a
// temporary executable directory: the page names, the edit pages' selection, the copies without
// secrets, and the day's log.
#include "KOVAdataFactory.h"
#include "COLerror.h"
#include "COLlocker.h"
#include "Configuration.h"
#include "KOVAclock.h"
#include "KOVAformRenderer.h"
#include "KOVAformServiceTestSupport.h"
#include "KOVApageRegistrars.h"
#include "KOVApageTextSupport.h"
#include "KOVAservice.h"
#include "TEMdataFactory.h"
#include "TEMpageHandler.h"
#include "TEMwebServer.h"
#include "TREinstanceComplex.h"
#include "TREinstanceSimple.h"
#include "TREinstanceVector.h"
#include "TRErootInstance.h"
#include "TREtypeComplex.h"
#include "TestExecutableDirectory.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>

namespace {

// Asks the kova protocol's page data for records and compares them with the configuration below,
// which a fresh service loads for each test. The fixture's data() builds a page handler from query
// and posted values, goes through TEMdataFactory and keeps the filled record in Data; failure()
// wraps it and turns a COLerror into its text. text() and typeOf() then read the record, an empty
// type standing for one left unfilled. The log tests extend the fixture with a set clock, which
// TearDown puts back.
const char* const Seed =
    "<Configuration LogLevel=\"2\">\n"
    "  <ErrorMailer OutgoingMailServerAddress=\"mail.example\" EmailPassword=\"AES:c2VjcmV0\"/>\n"
    "  <KovaMs PasswordFile=\"pw.xml\" ServiceKey=\"key-k\" ServiceSeed=\"seed-s\">\n"
    "    <Sender MyPartyId=\"me\" ProxyUser=\"proxy\" ProxyPassword=\"proxy-p\" "
    "ServiceKey=\"key-k\" ServiceSeed=\"seed-s\" KeyStorePassword=\"ks-p\" TrustedCertsPassword=\"tc-p\">\n"
    "      <SenderRoute CpaName=\"cpaA\"/>\n"
    "      <SenderRoute CpaName=\"cpaB\"/>\n"
    "    </Sender>\n"
    "    <Receiver ServiceKey=\"key-k\" ServiceSeed=\"seed-s\" KeyStorePassword=\"ks-p\" "
    "TrustStorePassword=\"ts-p\">\n"
    "      <ReceiverRoute CpaName=\"in1\" Client=\"Lab\"/>\n"
    "    </Receiver>\n"
    "  </KovaMs>\n"
    "  <ClientList>\n"
    "    <Client Name=\"Lab\" HostPort=\"2575\"/>\n"
    "    <Client Name=\"Ward\" HostPort=\"2576\"/>\n"
    "  </ClientList>\n"
    "  <ServerList RecordId=\"5\">\n"
    "    <Server Name=\"Admissions\" Port=\"7000\"/>\n"
    "  </ServerList>\n"
    "</Configuration>\n";

// The string value of a member, following a path of member names ("Sender/ProxyPassword").
std::string text(const TREinstanceComplex& record, const std::string& path) {
    // Splits at the first slash and recurses, so "Sender/ProxyPassword" reads ProxyPassword in the
    // member Sender. The casts are unchecked: each name before a slash must be a complex member
    // and the last one a simple member, so a path cannot go through a list.
    const size_t slash = path.find('/');
    if (slash != std::string::npos) {
        const auto& child =
            static_cast<const TREinstanceComplex&>(record.member(path.substr(0, slash).c_str()));
        return text(child, path.substr(slash + 1));
    }
    return str(static_cast<const TREinstanceSimple&>(record.member(path.c_str())).value().string());
}

class KOVAdataFactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        KOVAkeepPageRegistrars();
        Service = loadedService(Directory, Seed);
    }
    void TearDown() override {
        // The clock is set through static calls and would outlast the fixture, so it is put back
        // here for the tests that follow. The records are then released while the service still
        // exists.
        KOVAclock::useSystemTime();
        Data.clear();
        Service.reset();
    }

    /// The data of the page with the query and posted values, through the registry as the page
    /// handler asks it.
    TREinstanceComplex& data(const std::string& id, const std::map<std::string, std::string>& query = {},
                             const std::map<std::string, std::string>& post = {}) {
        // The handler lives only for this call, while the returned reference points into Data and
        // stays usable after it.
        TEMpageHandler page((Directory / "page.html").c_str(), &Server);
        for (const auto& value : query) {
            page.addGetValue(value.first.c_str(), value.second.c_str());
        }
        for (const auto& value : post) {
            page.addPostValue(value.first.c_str(), value.second.c_str());
        }
        // Each call adds a root of its own. Because the vector holds pointers, its growth does not
        // move earlier records, and a test can hold several returned references at once.
        Data.emplace_back(new TRErootInstance);
        EXPECT_TRUE(TEMdataFactory::create("kova", id.c_str(), Directory.path().c_str(), &page,
                                           Data.back()->instance()));
        return Data.back()->instance();
    }
    /// The description of what asking for the page throws; empty when nothing is thrown.
    std::string failure(const std::string& id, const std::map<std::string, std::string>& query = {},
                        const std::map<std::string, std::string>& post = {}) {
        // Only a COLerror becomes text; another exception type passes through and fails the test.
        // An empty result means that nothing was thrown, not that an entry was found, since a page
        // may also leave its record empty.
        try {
            data(id, query, post);
        } catch (const COLerror& error) {
            return str(error.Description());
        }
        return "";
    }
    /// The failure of the page id for an index that selects no entry, with the advice.
    static std::string noEntry(const std::string& id, const std::string& index,
                               const char* advice = KOVAdataFactory::NoEntryAdvice) {
        // The index goes into the expected text exactly as the request gave it, so an empty index
        // yields "at index . " followed by the advice.
        return "TEM page item error: Unable to load data " + id +
               " using protocol kova. KOVA page data: There is no entry at index " + index + ". " + advice;
    }
    std::string typeOf(const TREinstanceComplex& data) const {
        // The type is asked for only when there is one. A record that the factory left unfilled
        // has none, and the tests compare with "" to recognise it.
        return data.hasType() ? str(data.type().stringName()) : "";
    }

    TestExecutableDirectory Directory;
    std::unique_ptr<KOVAservice> Service;
    TEMwebServer Server;
    std::vector<std::unique_ptr<TRErootInstance>> Data;
};

TEST_F(KOVAdataFactoryTest, EveryPageNameGivesItsRecord) {
    // Indexes in the queries count from 1, so Index 2 of the sender routes is cpaB. A null member
    // limits the case to a check of the record's type.
    const struct {
        const char* id;
        std::map<std::string, std::string> query;
        const char* type;
        const char* member;
        const char* value;
    } cases[] = {
        {"receiverSummary", {}, "ReceiverConfiguration", nullptr, nullptr},
        {"senderSummary", {}, "SenderConfiguration", "MyPartyId", "me"},
        {"decryptorSummary", {}, "ClientList", nullptr, nullptr},
        {"encryptorSummary", {}, "ServerList", nullptr, nullptr},
        {"editReceiverRoute", {{"Index", "1"}}, "ReceiverRoute", "CpaName", "in1"},
        {"editSenderRoute", {{"Index", "2"}}, "SenderRoute", "CpaName", "cpaB"},
        {"editEncryptor", {{"Index", "1"}}, "Server", "Name", "Admissions"},
        {"editDecryptor", {{"Index", "1"}}, "Client", "Name", "Lab"},
        {"serviceLog", {}, "KOVApairData", "Name", "KOVA Service"},
        {"errorMailerSummary", {}, "ErrorMailerConfiguration", "OutgoingMailServerAddress", "mail.example"},
        {"editErrorMailer", {}, "ErrorMailerConfiguration", "OutgoingMailServerAddress", "mail.example"},
        {"kovamsSummary", {}, "KOVAmsConfiguration", "PasswordFile", "pw.xml"},
        {"editSettings", {}, "KOVAmsConfiguration", "PasswordFile", "pw.xml"},
        {"editKeyStore", {}, "KOVAmsConfiguration", "PasswordFile", "pw.xml"},
        {"version", {}, "KOVApairData", "Value", "1.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const TREinstanceComplex& record = data(c.id, c.query);
        EXPECT_EQ(typeOf(record), c.type);
        if (c.member) {
            EXPECT_EQ(text(record, c.member), c.value);
        }
    }
    EXPECT_EQ(text(data("version"), "Name"), "KOVA Service");
    // Both calls fill separate roots, so isEqual compares contents and not one object with itself.
    EXPECT_TRUE(data("editSettings").isEqual(data("kovamsSummary")));
    EXPECT_TRUE(data("editKeyStore").isEqual(data("kovamsSummary")));
    EXPECT_TRUE(data("editErrorMailer").isEqual(data("errorMailerSummary")));
}

TEST_F(KOVAdataFactoryTest, ANameOutsideTheTableIsRefusedCaseCounting) {
    EXPECT_EQ(failure("Version"), "TEM page item error: The factory specified to handle protocol kova does "
                                  "not know how to create a TEMdata object for id: Version");
    KOVAdataFactory factory;
    // The empty page name is refused as well, and asking canCreate directly shows that the refusal
    // comes from the factory's own table and not from the registry.
    EXPECT_TRUE(factory.canCreate("version", ""));
    EXPECT_FALSE(factory.canCreate("Version", ""));
    EXPECT_FALSE(factory.canCreate("", ""));
}

// The index is read like a leading number: blanks and a plus sign before it and letters after it
// are ignored, so " +2" and "2abc" both give Ward, the second client. An Add leaves the record
// empty even with a valid index. Without an action, an index that is missing, zero, negative or
// not a number also gives an empty record and no error.
TEST_F(KOVAdataFactoryTest, TheEditPagesCopyTheSelectedEntryOrNothing) {
    const struct {
        std::map<std::string, std::string> query;
        const char* name; // empty: the data stays empty
    } cases[] = {
        {{{"Index", "1"}}, "Lab"},
        {{{"Index", "2"}}, "Ward"},
        {{{"Index", " +2"}}, "Ward"},
        {{{"Index", "2abc"}}, "Ward"},
        {{{"Index", "1"}, {"Action", "Modify"}}, "Lab"},
        {{{"Index", "1"}, {"Action", "Add"}}, ""},
        {{{"Index", "0"}}, ""},
        {{{"Index", ""}}, ""},
        {{{"Index", "abc"}}, ""},
        {{{"Index", "-1"}}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        const TREinstanceComplex& record = data("editDecryptor", c.query);
        // An empty name marks the cases that expect no entry; there the record has no type, so
        // reading its Name is avoided.
        if (*c.name) {
            EXPECT_EQ(text(record, "Name"), c.name);
        } else {
            EXPECT_EQ(typeOf(record), "");
        }
    }
}

TEST_F(KOVAdataFactoryTest, AnIndexBeyondTheListIsAPageItemError) {
    EXPECT_EQ(failure("editDecryptor", {{"Index", "3"}}), noEntry("editDecryptor", "3"));
    // Twenty nines exceed the range of a 64-bit integer. The value must still count as beyond the
    // list instead of wrapping round to a valid index, and the message must repeat the digits as
    // given.
    EXPECT_EQ(failure("editSenderRoute", {{"Index", "99999999999999999999"}}),
              noEntry("editSenderRoute", "99999999999999999999"));
    EXPECT_EQ(failure("editEncryptor", {{"Index", "2"}}), noEntry("editEncryptor", "2"));
    EXPECT_EQ(failure("editReceiverRoute", {{"Index", "2"}}), noEntry("editReceiverRoute", "2"));
}

TEST_F(KOVAdataFactoryTest, AChangesPageWithoutItsEntryFailsNamingTheIndexAsGiven) {
    // A change's page shows its entry: none to show is a failure, not an empty record.
    for (const char* id : {"editEncryptor", "editDecryptor", "editSenderRoute", "editReceiverRoute"}) {
        for (const char* index : {"99", "abc", "-1", "0", "", "<b>&"}) {
            SCOPED_TRACE(std::string(id) + " Index=" + index);
            // With Modify, even the values that give an empty record without an action are errors.
            // The index "<b>&" shows that the description carries the text unescaped.
            EXPECT_EQ(failure(id, {{"Action", "Modify"}, {"Index", index}}), noEntry(id, index));
        }
        // A missing index reads as an empty one, so both give the same message.
        EXPECT_EQ(failure(id, {{"Action", "Modify"}}), noEntry(id, ""));
        // The counterpart with a valid index: each list in Seed has a first entry, so the failures
        // above come from the index and not from the action.
        EXPECT_NE(typeOf(data(id, {{"Action", "Modify"}, {"Index", "1"}})), "");
    }
}

TEST_F(KOVAdataFactoryTest, ADeleteWithoutItsEntryFailsWithTheDeleteButtonsAdviceUnlessItNamesTheEntry) {
    // This is passed as a posted value, unlike Action and Index, which come from the query.
    const std::map<std::string, std::string> named = {{KOVAformRenderer::EntryNameField, "Lab"}};
    for (const char* id : {"editEncryptor", "editDecryptor", "editSenderRoute", "editReceiverRoute"}) {
        // A negative index counts as one past the entries, as a delete's form would take it.
        for (const char* index : {"99", "-1", "-2147483648", "-99999999999"}) {
            // The indexes include the lowest 32-bit integer, whose negation does not fit in 32
            // bits, and a value below that range. Both must be refused like "-1", with their own
            // digits in the message.
            SCOPED_TRACE(std::string(id) + " Index=" + index);
            EXPECT_EQ(failure(id, {{"Action", "Delete"}, {"Index", index}}),
                      noEntry(id, index, KOVAdataFactory::NoEntryDeleteAdvice));
            // A page that named its entry is answered by its form: the list changed.
            for (const char* action : {"Delete", "Modify"}) {
                // The posted name turns the error into an empty record, for Modify as well as
                // Delete. A throw would leave data() and fail the test, so this also checks that
                // none happens.
                EXPECT_EQ(typeOf(data(id, {{"Action", action}, {"Index", index}}, named)), "") << action;
            }
        }
        // No index names no entry: the form refuses that delete in words.
        for (const char* index : {"0", "", "abc"}) {
            SCOPED_TRACE(std::string(id) + " Index=" + index);
            // Here Delete differs from Modify: the same index gives an empty record for the one
            // and an error for the other.
            EXPECT_EQ(typeOf(data(id, {{"Action", "Delete"}, {"Index", index}})), "");
            // A name does not make a change's page without an index one of its entry.
            EXPECT_EQ(failure(id, {{"Action", "Modify"}, {"Index", index}}, named), noEntry(id, index));
        }
        // A named request within the list gets its entry, whatever name it carries.
        EXPECT_NE(typeOf(data(id, {{"Action", "Delete"}, {"Index", "1"}}, named)), "");
    }
}

TEST_F(KOVAdataFactoryTest, CopiesCarryNoSecretWhileTheConfigurationKeepsThem) {
    const TREinstanceComplex& mailer = data("errorMailerSummary");
    EXPECT_EQ(text(mailer, "EmailPassword"), "");
    const TREinstanceComplex& kovams = data("kovamsSummary");
    const TREinstanceComplex& sender = data("senderSummary");
    const TREinstanceComplex& receiver = data("receiverSummary");
    // The copy of the whole section holds the sender and receiver inside it, so clearing the top
    // level alone would not be enough. The nested paths check that secrets are emptied at both
    // levels.
    for (const char* path :
         {"ServiceKey", "ServiceSeed", "Sender/ProxyPassword", "Sender/ServiceKey", "Sender/ServiceSeed",
          "Sender/KeyStorePassword", "Sender/TrustedCertsPassword", "Receiver/ServiceKey",
          "Receiver/ServiceSeed", "Receiver/KeyStorePassword", "Receiver/TrustStorePassword"}) {
        EXPECT_EQ(text(kovams, path), "") << path;
    }
    for (const char* path : {"ProxyPassword", "ServiceKey", "ServiceSeed"}) {
        EXPECT_EQ(text(sender, path), "") << path;
    }
    for (const char* path : {"ServiceKey", "ServiceSeed"}) {
        EXPECT_EQ(text(receiver, path), "") << path;
    }
    // What is no secret stays.
    EXPECT_EQ(text(sender, "ProxyUser"), "proxy");
    EXPECT_EQ(text(kovams, "Sender/MyPartyId"), "me");

    // From here the live configuration is read directly, so the lock is held to the end of the
    // test. If the secrets had been cleared in the configuration's own records instead of in the
    // copies, these comparisons with the values in Seed would fail.
    COLlocker lock(KOVAconfigurationLock());
    Configuration& configuration = Service->configuration();
    EXPECT_EQ(str(configuration.errorMailer().storedEmailPassword()), "AES:c2VjcmV0");
    EXPECT_EQ(str(configuration.kovaMs().serviceKey()), "key-k");
    EXPECT_EQ(str(configuration.kovaMs().sender().proxyPassword()), "proxy-p");
    EXPECT_EQ(str(configuration.kovaMs().receiver().serviceSeed()), "seed-s");
    EXPECT_EQ(str(configuration.kovaMs().receiver().trustStorePassword()), "ts-p");
}

TEST_F(KOVAdataFactoryTest, TheDashboardsListsAreLentAsCopiedUntilTheConfigurationChanges) {
    TEMpageHandler page((Directory / "page.html").c_str(), &Server);
    TRErootInstance fresh;
    // The returned pointer tells the two ways of answering apart: it is either the address of
    // fresh, filled for this request, or a record that is kept elsewhere and lent.
    auto lend = [&](const char* id) {
        return TEMdataFactory::data("kova", id, Directory.path().c_str(), &page, fresh.instance());
    };
    TREinstanceComplex* servers = lend("encryptorSummary");
    ASSERT_NE(servers, &fresh.instance());
    EXPECT_EQ(typeOf(*servers), "ServerList");
    // The same address a second time shows that an unchanged configuration does not lead to a new
    // copy.
    EXPECT_EQ(lend("encryptorSummary"), servers);
    EXPECT_EQ(text(*lend("senderSummary"), "ProxyPassword"), "");
    EXPECT_EQ(text(*lend("senderSummary"), "ProxyUser"), "proxy");
    // A single record is filled fresh for each request.
    EXPECT_EQ(lend("errorMailerSummary"), &fresh.instance());

    {
        // The inner block releases the lock before the change is announced below; only the edit
        // itself runs under it.
        COLlocker lock(KOVAconfigurationLock());
        Service->configuration().serverList().server(0).setName("Radiology");
    }
    KOVAconfigurationChanged();
    // The list is asked for again after the change instead of being read through the earlier
    // pointer, which belongs to the copy made before it.
    const auto& entries = static_cast<const TREinstanceVector&>(lend("encryptorSummary")->member("Server"));
    // This has to stop the test on a mismatch, because the next line reads the first element.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(text(static_cast<const TREinstanceComplex&>(entries[0]), "Name"), "Radiology");
}

// The day's log: the service's clock is set, so the file's name is known.
class KOVAserviceLogPageTest : public KOVAdataFactoryTest {
protected:
    // The base set-up loads the service first; the clock is then fixed at 4 March 2026, which
    // matches Log_2026_03_04.txt in writeLog. Only the directory is made here, so a test that
    // writes no log runs without the file.
    void SetUp() override {
        KOVAdataFactoryTest::SetUp();
        KOVAclock::set(COLdateTime(2026, 3, 4, 10, 0, 0));
        Directory.makeDir("ServiceLogs");
    }
    void writeLog(const std::string& bytes) { Directory.write("ServiceLogs/Log_2026_03_04.txt", bytes); }
    std::string shown() { return text(data("serviceLog"), "Value"); }
    static std::string entry(int number, const std::string& body) {
        return "[03/04/2026 10:00:00 TID:" + std::to_string(number) + "]\r\n" + body + "\r\n";
    }
};

// No file has been written at this point. The page must treat that as an empty log and still give
// the service's name, not fail.
TEST_F(KOVAserviceLogPageTest, BeforeTheFirstEntryTheValueIsEmpty) {
    const TREinstanceComplex& log = data("serviceLog");
    EXPECT_EQ(text(log, "Name"), "KOVA Service");
    EXPECT_EQ(text(log, "Value"), "");
}

TEST_F(KOVAserviceLogPageTest, ALogOfAtMostTheLimitIsShownWholeUpToAZeroByte) {
    std::string log;
    // The loop stops at the first size of 1,048,576 bytes or more, so the log passes 1 MiB by less
    // than one entry and must still fit the limit. Quotes, a backslash and an ampersand in the
    // body check that the text arrives unchanged.
    for (int i = 0; log.size() < (1u << 20); ++i) {
        log += entry(i, "Server \"Ward\": MSH|^~\\&|LAB|" + std::string(200, 'x'));
    }
    writeLog(log);
    EXPECT_EQ(shown(), log);

    // The zero byte is built with a count because a "\0" literal converted to a string would be
    // empty and leave nothing to stop at.
    writeLog(entry(1, "before") + std::string(1, '\0') + entry(2, "after"));
    EXPECT_EQ(shown(), entry(1, "before"));
}

TEST_F(KOVAserviceLogPageTest, ALongerLogShowsItsEndFromAnEntryStartAfterANote) {
    // Entries of 1,000 bytes with lines that look like entries but are not.
    std::string log;
    std::vector<size_t> starts;
    for (int i = 0; log.size() < (5u << 20); ++i) {
        starts.push_back(log.size());
        const std::string first = entry(i, "[not an entry] " + std::string(400, 'a'));
        // The filler takes up the changing width of the number, so all blocks are equally long:
        // number 0 makes first 446 bytes and leaves 528 letters, number 1000 makes it 449 and
        // leaves 525. Each block has two decoy lines that open with a bracket, one of them with a
        // date but no time.
        log += first + "[03/04/2026 TID:x] text\r\n" + std::string(1000 - first.size() - 26, 'b') + "\r\n";
    }
    writeLog(log);
    size_t expected = 0;
    for (size_t start : starts) {
        // The cut can fall inside a block, so the first start at or after it is expected; a start
        // exactly on the cut counts.
        if (start >= log.size() - KOVAdataFactory::MaxLogBytes) {
            expected = start;
            break;
        }
    }
    // Zero would mean that the log is no longer than the limit, for example after the limit was
    // raised, and the test would then not reach the shortened form.
    ASSERT_NE(expected, 0u);
    const std::string note = "(Only the end of today's log is shown. The whole log is in " +
                             (Directory / "ServiceLogs/Log_2026_03_04.txt") + ".)\r\n";
    const std::string value = shown();
    EXPECT_EQ(value.substr(0, note.size()), note);
    // The strings are compared inside EXPECT_TRUE so that a mismatch prints 200 bytes and not the
    // whole log text.
    EXPECT_TRUE(value.substr(note.size()) == log.substr(expected)) << value.substr(note.size(), 200);
}

} // namespace
