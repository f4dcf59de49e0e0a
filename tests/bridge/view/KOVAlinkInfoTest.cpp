// Tests of the view-model records of the web pages: link arguments, links, pairs and the header.
#include "KOVAlinkInfo.h"
#include "KOVAargumentInfo.h"
#include "KOVAheaderData.h"
#include "KOVApairCollectionData.h"
#include "KOVApairData.h"
#include "TEMfileDataFactory.h"
#include "TEMpageHandler.h"
#include "TEMwebServer.h"
#include "TREXMLsink.h"
#include "TREXMLsource.h"
#include "TREnamespace.h"
#include "TRErootInstance.h"
#include "TestTempDir.h"
#include "TestWellFormedXml.h"
#include "registerDataTypes.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks the records behind the web pages by building them from XML, reading them through their
// accessors and writing them back. A reader template parses text into a root instance of its own
// and binds a record to it, while another helper turns an instance back into XML. The fixture
// supplies a page handler with one known value each in the query, the posted fields and the
// session, which link arguments look up. The data types are registered anew for each test and shut
// down after it, so no test depends on another.
std::string str(const COLstring& text) { return std::string(text.c_str(), text.size()); }

// Serializes the instance itself and not the record object bound to it, so what comes out shows
// what the record's setters really stored.
std::string written(TREinstance& instance) {
    COLstring out;
    TREXMLsource source(instance, &out);
    source.writeAll(COLsource::COL_SOURCE_DEFAULT_CHUNK_SIZE);
    return str(out);
}

/// The text as an XML attribute value.
std::string attribute(const std::string& text) {
    // Escapes just what would break a value in double quotes: the ampersand, the less-than sign
    // and the double quote. A single quote or a greater-than sign may stand as it is. The result
    // already carries its surrounding quotes, so callers add none.
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return "\"" + escaped + "\"";
}

struct Argument {
    std::string name, value, type;
};

// Shared by the stand-alone argument record and the Argument elements inside a link, which take
// the same three attributes. The leading blank lets the text follow directly after an element
// name.
std::string argumentAttributes(const Argument& argument) {
    return " Name=" + attribute(argument.name) + " Value=" + attribute(argument.value) +
           " Type=" + attribute(argument.type);
}

/// A record of class Record read from the XML text into a root of its own, then bound.
template <class Record>
struct ReadRecord {
    // Parses first and binds second: the reader is flushed before the record is attached, so the
    // record is bound to an instance that already holds the whole text.
    explicit ReadRecord(const std::string& xml) {
        TREXMLsink reader(Root.instance(), false, nullptr);
        reader.write(xml.data(), static_cast<uint32_t>(xml.size()));
        reader.flush();
        Object.initialize(Root.instance());
    }
    // Declared before Object and therefore destroyed after it, so the record does not outlive the
    // instance it is bound to. Tests also use it to write the record out again.
    TRErootInstance Root;
    Record Object;
};

/// A page handler over a request whose query holds Action=Modify, whose posted fields hold
/// Field=posted and whose session holds User=a b.
class KOVAviewRecordTest : public testing::Test {
protected:
    KOVAviewRecordTest() {
        // Clears whatever an earlier test left registered, so that the registration that follows
        // starts from the same state each time.
        TREnamespace::shutdown();
        registerDataTypes();
        // The value is stored on the server under the new session's number. The page gets at it
        // only through the SessionID cookie added below, which carries that number as decimal
        // text.
        const uint64_t session = Server.createSession();
        Server.setSessionValue(session, "User", "a b");
        Page = std::make_unique<TEMpageHandler>((Docs / "page.html").c_str(), &Server);
        Page->addGetValue("Action", "Modify");
        Page->addPostValue("Field", "posted");
        Page->addCookie("SessionID", std::to_string(session).c_str());
    }
    ~KOVAviewRecordTest() override { TREnamespace::shutdown(); }

    // Builds a link record by way of its XML form and returns the url it gives for the fixture's
    // page. The address and the arguments are escaped for XML here, so tests pass them as plain
    // text, and any percent signs in the result come from the record.
    std::string url(const std::string& address, const std::vector<Argument>& arguments, bool mailTo = false,
                    const std::string& mailAddress = "") {
        std::string xml = "<KOVAlinkInfo Name=\"Link\" Address=" + attribute(address) +
                          " MailTo=" + (mailTo ? "\"true\"" : "\"false\"") + ">";
        for (const Argument& argument : arguments) {
            xml += "<Argument" + argumentAttributes(argument) + "/>";
        }
        xml += "</KOVAlinkInfo>";
        ReadRecord<KOVAlinkInfo> link(xml);
        return str(link.Object.url(*Page, mailAddress.c_str()));
    }

    // The order of these members matters: the page handler is given a pointer to the server, and
    // destruction in reverse order removes the page first, then the server, then the directory.
    TestTempDir Docs;
    TEMwebServer Server;
    std::unique_ptr<TEMpageHandler> Page;
};

using KOVAargumentInfoTest = KOVAviewRecordTest;
using KOVAlinkInfoTest = KOVAviewRecordTest;

// The type selects where the value comes from. With an empty type the value is used literally;
// with get, post or session it is the key to look up in that source; with other types the result
// is empty. A missing key gives an empty value too, not an error. The row with the key Action and
// type post shows that sources are not mixed: Action exists, but only in the query.
TEST_F(KOVAargumentInfoTest, TheValueComesFromItsSourceAndTheTextIsEncoded) {
    // The resolved text is the value before encoding and the last text is the finished argument.
    // Encoding works byte by byte: "a b" becomes "a%20b", and the two bytes C3 A9 become "%C3%A9".
    // Letters, digits, hyphen, dot, underscore and tilde stay.
    const struct {
        Argument argument;
        std::string resolved;
        std::string text;
    } cases[] = {
        {{"Index", "3", ""}, "3", "Index=3"},
        {{"Action", "Action", "get"}, "Modify", "Action=Modify"},
        {{"Index", "Index", "get"}, "", "Index="},
        // The type is compared with case: capitals name no source.
        {{"Action", "Action", "GET"}, "", "Action="},
        {{"User", "User", "Session"}, "", "User="},
        {{"Field", "Field", "post"}, "posted", "Field=posted"},
        {{"Field", "Action", "post"}, "", "Field="},
        {{"User", "User", "session"}, "a b", "User=a%20b"},
        {{"User", "Other", "session"}, "", "User="},
        {{"Action", "Action", "cookie"}, "", "Action="},
        {{"", "3", ""}, "3", "=3"},
        // Whatever could end the argument or the link is encoded, the name too.
        {{"n", "a&b c=d", ""}, "a&b c=d", "n=a%26b%20c%3Dd"},
        {{"a b&", "#?/+%", ""}, "#?/+%", "a%20b%26=%23%3F%2F%2B%25"},
        {{"Az09-._~", "\xC3\xA9\"<", ""}, "\xC3\xA9\"<", "Az09-._~=%C3%A9%22%3C"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.argument.name + "|" + row.argument.value + "|" + row.argument.type);
        ReadRecord<KOVAargumentInfo> argument("<KOVAargumentInfo" + argumentAttributes(row.argument) + "/>");
        // These three checks show that name, value and type came through the XML unchanged, so a
        // failure in the two after them lies in the lookup or the encoding.
        EXPECT_EQ(row.argument.name, str(argument.Object.name()));
        EXPECT_EQ(row.argument.value, str(argument.Object.value()));
        EXPECT_EQ(row.argument.type, str(argument.Object.argumentType()));
        EXPECT_EQ(row.resolved, str(argument.Object.resolvedValue(*Page)));
        EXPECT_EQ(row.text, str(argument.Object.text(*Page)));
    }
}

TEST_F(KOVAargumentInfoTest, ASessionArgumentMakesNoSession) {
    // Unlike the fixture's page, this one gets no SessionID cookie, so the User value stored on
    // the same server is out of its reach.
    TEMpageHandler page((Docs / "page.html").c_str(), &Server);
    ReadRecord<KOVAargumentInfo> argument("<KOVAargumentInfo Name=\"U\" Value=\"User\" Type=\"session\"/>");
    EXPECT_EQ("U=", str(argument.Object.text(page)));
    // Has to come after the lookup above, since it checks that asking for a session value did not
    // open a session as a side effect.
    EXPECT_EQ(0u, page.sessionId());
}

// A question mark goes before the first argument and an ampersand before each later one, so
// "dashboard.html", "Index=3" and "Action=Modify" join to "dashboard.html?Index=3&Action=Modify".
// Without arguments there is no question mark at all.
TEST_F(KOVAlinkInfoTest, TheUrlIsTheTargetAndTheArgumentsInOrder) {
    const std::vector<Argument> none;
    const Argument index{"Index", "3", ""};
    const Argument action{"Action", "Action", "get"};
    EXPECT_EQ("dashboard.html?Index=3", url("dashboard.html", {index}));
    EXPECT_EQ("dashboard.html?Index=3&Action=Modify", url("dashboard.html", {index, action}));
    EXPECT_EQ("dashboard.html", url("dashboard.html", none));
    EXPECT_EQ("", url("", none));
    // An unknown source and a name the request lacks contribute the name and "=".
    EXPECT_EQ("dashboard.html?Kind=&Index=",
              url("dashboard.html", {{"Kind", "Action", "form"}, {"Index", "Index", "get"}}));
    EXPECT_EQ("dashboard.html?v=a%26b%20c%3Dd&User=a%20b",
              url("dashboard.html", {{"v", "a&b c=d", ""}, {"User", "User", "session"}}));
    // The address is the page's own text and stays as it is.
    EXPECT_EQ("edit form.html?Index=3", url("edit form.html", {index}));
}

TEST_F(KOVAlinkInfoTest, AMailLinkTakesTheGivenAddressInPlaceOfItsOwn) {
    // The link's own address is dropped even when no mail address is given, which leaves the bare
    // scheme.
    EXPECT_EQ("mailto:", url("dashboard.html", {}, true));
    EXPECT_EQ("mailto:?Index=3", url("dashboard.html", {{"Index", "3", ""}}, true));
    EXPECT_EQ(
        "mailto:admin@example.org?subject=KOVA%20error&Action=Modify",
        url("", {{"subject", "KOVA error", ""}, {"Action", "Action", "get"}}, true, "admin@example.org"));
}

TEST_F(KOVAlinkInfoTest, TheMembersReadFromTheXmlForm) {
    ReadRecord<KOVAlinkInfo> link("<KOVAlinkInfo Name=\"Clients\" Address=\"clients.html\" MailTo=\"true\">"
                                  "<Argument Name=\"a\" Value=\"1\" Type=\"\"/>"
                                  "<Argument Name=\"b\" Value=\"b\" Type=\"get\"/></KOVAlinkInfo>");
    EXPECT_EQ("Clients", str(link.Object.name()));
    EXPECT_EQ("clients.html", str(link.Object.address()));
    EXPECT_TRUE(link.Object.mailTo());
    ASSERT_EQ(2u, link.Object.argument().size());
    EXPECT_EQ("a", str(link.Object.argument()[0].name()));
    EXPECT_EQ("get", str(link.Object.argument()[1].argumentType()));

    // A new record: empty texts, no arguments, no mail link.
    TRErootInstance root;
    KOVAlinkInfo fresh;
    fresh.initialize(root.instance());
    EXPECT_EQ("", str(fresh.name()));
    EXPECT_EQ(0u, fresh.argument().size());
    EXPECT_FALSE(fresh.mailTo());
    // The mail address passed in is ignored because the record is not a mail link.
    EXPECT_EQ("", str(fresh.url(*Page, "x")));
}

TEST_F(KOVAviewRecordTest, PairsAreReadFromADataFileOfThePages) {
    // An element without Pairs children is valid input and gives an empty list, not a failed load.
    Docs.writeFile("none.xml", "<KOVApairCollectionData/>");
    Docs.writeFile("tabs.xml", "<KOVApairCollectionData>"
                               "<Pairs Name=\"Clients\" Value=\"clients.html\"/>"
                               "<Pairs Name=\"Servers\" Value=\"servers.html\"/>"
                               "</KOVApairCollectionData>");
    TEMfileDataFactory files(false);
    const COLstring directory = Docs.path().c_str();

    TRErootInstance empty;
    ASSERT_TRUE(files.createData("none.xml", directory, Page.get(), empty.instance()));
    KOVApairCollectionData none;
    none.initialize(empty.instance());
    EXPECT_EQ(0u, none.pairs().size());

    // Each file is loaded into a root of its own, so the pairs counted below can come only from
    // the second file.
    TRErootInstance two;
    ASSERT_TRUE(files.createData("tabs.xml", directory, Page.get(), two.instance()));
    KOVApairCollectionData tabs;
    tabs.initialize(two.instance());
    ASSERT_EQ(2u, tabs.pairs().size());
    EXPECT_EQ("Clients", str(tabs.pairs()[0].name()));
    EXPECT_EQ("clients.html", str(tabs.pairs()[0].value()));
    EXPECT_EQ("Servers", str(tabs.pairs()[1].name()));
    EXPECT_EQ("servers.html", str(tabs.pairs()[1].value()));
}

TEST_F(KOVAviewRecordTest, APairsSettersWriteThroughToItsRecord) {
    TRErootInstance root;
    KOVApairData pair;
    pair.initialize(root.instance());
    EXPECT_EQ("", str(pair.name()));
    pair.setName("KOVA Service");
    // The ampersand and the angle brackets are there to test the writer's escaping: written raw,
    // they would fail the check for well-formed XML or come back changed.
    pair.setValue("1.0.1 & <more>");
    const std::string xml = written(root.instance());
    EXPECT_TRUE(isWellFormedXml(xml)) << xml;

    ReadRecord<KOVApairData> read(xml);
    EXPECT_EQ("KOVA Service", str(read.Object.name()));
    EXPECT_EQ("1.0.1 & <more>", str(read.Object.value()));
}

TEST_F(KOVAviewRecordTest, AHeaderWrittenReadAndWrittenAgainIsTheSame) {
    ReadRecord<KOVAheaderData> header("<KOVAheaderData LogOutAddress=\"logout.html\" LoginRequired=\"true\" "
                                      "IsUserMode=\"false\">"
                                      "<Titles>Clients</Titles><Titles>Servers &amp; routes</Titles>"
                                      "<Links>clients.html</Links><Links>servers.html</Links>"
                                      "</KOVAheaderData>");
    ASSERT_EQ(2u, header.Object.titles().size());
    EXPECT_EQ("Servers & routes", str(header.Object.titles()[1]));
    ASSERT_EQ(2u, header.Object.links().size());
    EXPECT_EQ("clients.html", str(header.Object.links()[0]));
    EXPECT_EQ("logout.html", str(header.Object.logOutAddress()));
    EXPECT_TRUE(header.Object.loginRequired());
    EXPECT_FALSE(header.Object.isUserMode());

    const std::string first = written(header.Root.instance());
    EXPECT_TRUE(isWellFormedXml(first)) << first;
    ReadRecord<KOVAheaderData> again(first);
    // Compares the writer's output with its own earlier output, not with the input text, so the
    // test does not depend on how the writer orders or lays out a record.
    EXPECT_EQ(first, written(again.Root.instance()));
    EXPECT_EQ(2u, again.Object.titles().size());
}

TEST_F(KOVAviewRecordTest, AHeadersListsWriteThroughToItsRecord) {
    TRErootInstance root;
    KOVAheaderData header;
    header.initialize(root.instance());
    EXPECT_EQ(0u, header.titles().size());
    EXPECT_FALSE(header.loginRequired());
    for (const char* title : {"Clients", "Servers"}) {
        // Appending comes first because the assignment needs an existing slot. For "Clients" the
        // size goes from 0 to 1 and index 0 is filled; for "Servers" it goes to 2 and index 1 is
        // filled.
        header.titles().value().push_back();
        header.titles().element(header.titles().size() - 1) = title;
    }
    // Reading the written text into a second root shows that the titles reached the record's
    // instance and not just the object in hand.
    ReadRecord<KOVAheaderData> read(written(root.instance()));
    ASSERT_EQ(2u, read.Object.titles().size());
    EXPECT_EQ("Clients", str(read.Object.titles()[0]));
    EXPECT_EQ("Servers", str(read.Object.titles()[1]));
    EXPECT_EQ(0u, read.Object.links().size());
}

} // namespace
