// KOVAwebDocumentsTest.cpp - the web documents as the build installs them: the web server's
// settings, every template read, and each top page drawn through the page handler over a service
// whose configuration holds values that markup would break.
#include "COLerror.h"
#include "FILdirEnumerator.h"
#include "HTPresponse.h"
#include "KOVAclock.h"
#include "KOVAformServiceTestSupport.h"
#include "KOVAlogFileSink.h"
#include "TEMpageHandler.h"
#include "TEMwebServerConfiguration.h"
#include "TRErootInstance.h"
#include "TestDirectoryListing.h"

#include <string>
#include <vector>

namespace {

// Two of each list, the first client named as markup would read it.
const char* const Seed =
    "<Configuration LogLevel=\"2\">\n"
    "  <ErrorMailer OutgoingMailServerAddress=\"mail.example\" EmailUserName=\"kova&amp;co\" "
    "EmailPassword=\"AES:c2VjcmV0\"/>\n"
    "  <KovaMs KeyStoreFile=\"keys/store.ks\">\n"
    "    <Sender MyPartyId=\"sender-party\" MyDomain=\"kova.example\" LdapKeyRetrieval=\"true\">\n"
    "      <SenderRoute CpaName=\"Out1\"/>\n"
    "      <SenderRoute CpaName=\"Out2\"/>\n"
    "    </Sender>\n"
    "    <Receiver MyPartyId=\"receiver-party\" MyPort=\"18080\">\n"
    "      <ReceiverRoute CpaName=\"In1\" Client=\"&lt;i&gt;x&lt;/i&gt;&amp;\"/>\n"
    "      <ReceiverRoute CpaName=\"In2\" Client=\"Ward\"/>\n"
    "    </Receiver>\n"
    "  </KovaMs>\n"
    "  <ClientList>\n"
    "    <Client Name=\"&lt;i&gt;x&lt;/i&gt;&amp;\" HostPort=\"2575\"/>\n"
    "    <Client Name=\"Ward\" HostPort=\"2576\"/>\n"
    "  </ClientList>\n"
    "  <ServerList RecordId=\"5\">\n"
    "    <Server Name=\"Admissions\" Port=\"7000\"/>\n"
    "    <Server Name=\"Lab &quot;B&quot;\" Port=\"7001\"/>\n"
    "  </ServerList>\n"
    "</Configuration>\n";

// The first client's name as a page has to print it. The XML reader turns the entities of Seed
// into the plain name <i>x</i>&, and drawing the page must turn that back into this text. A page
// that left the escaping out would show "<i>", and one that escaped twice would show "&amp;lt;i".
const char* const EscapedClient = "&lt;i&gt;x&lt;/i&gt;&amp;";

// Every test starts with the service loaded from Seed and a session open. Expected counts and
// indexes below follow from the entries of Seed, so a changed entry there changes them too.
class KOVAwebDocumentsTest : public KOVAformServiceTest {
protected:
    void SetUp() override {
        KOVAformServiceTest::SetUp();
        loadService(Seed);
        openSession();
    }

    /// Draws the page of the tree's web directory for the query and the session, as the request
    /// pipeline does; its body, or the error it failed with.
    std::string draw(const std::string& page, const Values& query = {}, uint64_t session = 0) {
        // The last argument stays empty: the page is asked for with query values alone, and
        // nothing is posted.
        const FormReply reply = requestForm(Web, session, Tree / page, query, {});
        // The failure comes back as text and does not fail the test here. A check that something
        // is absent would pass on that text, so a caller needs a check for "failed: " or for
        // something the page must contain.
        if (reply.Status == 500) {
            return "failed: " + reply.Error;
        }
        // Another status is recorded as a failure, but the body still goes back to the caller,
        // whose own checks then run on it.
        EXPECT_EQ(200, reply.Status) << page;
        return reply.Body;
    }
};

TEST_F(KOVAwebDocumentsTest, TheWebServerSettingsServeTheDocumentsOnTheLoopback) {
    TRErootInstance root;
    TEMwebServerConfiguration settings;
    TEMwebServer::loadConfiguration((Tree / "WebServerConfiguration.xml").c_str(), root, settings);
    EXPECT_EQ(8181, settings.port());
    EXPECT_EQ("web", str(settings.documentsDirectory()));
    EXPECT_EQ("web/server", str(settings.serverDocumentsDirectory()));
    EXPECT_EQ("dashboard.html", str(settings.defaultPage()));
    EXPECT_EQ("WebLogs", str(settings.logDirectory()));
    EXPECT_TRUE(settings.accessLogging());
    EXPECT_TRUE(settings.errorLogging());
    EXPECT_EQ("", str(settings.listenAddress()));
    EXPECT_EQ("", str(settings.hostNames()));
    for (const char* file : {"web/dashboard.html", "web/about.html", "web/logs.html", "web/kovams.html",
                             "web/tabs.xml", "web/kova.css", "web/images/button_bg.gif", "web/images/x.gif",
                             "web/server/400.html", "web/server/404.html", "web/server/exception.html"}) {
        EXPECT_FALSE(Tree.read(file).empty()) << file;
    }
    // With 0 as the last position to try, rfind looks at the start of the file only, so the result
    // is 0 for a file that begins with the signature and npos for any other.
    EXPECT_EQ(0u, Tree.read("web/images/x.gif").rfind("GIF89a", 0));
}

TEST_F(KOVAwebDocumentsTest, EveryTemplateReadsAndIsNamedSoNoPageTakesItForAFile) {
    for (const char* directory : {"web", "web/server"}) {
        for (const std::string& name : testDirectoryNames(Tree / directory)) {
            // The size is tested first because size() - 4 would wrap round for a shorter name, and
            // compare throws for a position beyond the end.
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".tsl") != 0) {
                continue;
            }
            SCOPED_TRACE(name);
            // The whole name is searched, not just its ending: "row.html.tsl" would fail here.
            EXPECT_FALSE(contains(name, ".html") || contains(name, ".xml"));
            const std::string path = Tree / (std::string(directory) + "/" + name);
            // The catch sits inside the loop, so a template that does not read is reported with
            // its line and the remaining ones are still tried.
            try {
                TSLtemplateCache::get(path.c_str());
            } catch (const COLerror& error) {
                ADD_FAILURE() << str(error.Description()) << " line " << error.line();
            }
        }
    }
}

TEST_F(KOVAwebDocumentsTest, EachTopPageDrawsItsTabBarMessageAndContentWithValuesAsText) {
    // Index counts from 1 in the expected links: with two entries in a list, a count from 0 would
    // give 0 and 1 and never the "Index=2" looked for here.
    const struct {
        const char* page;
        // Both the tabMode the page is asked for with and the position of its entry in tabs below,
        // so the two tables must keep the same order.
        int tab;
        // Pieces of the page's source, not of what a reader sees, so the server named Lab "B" is
        // looked for with its quotes as entities.
        std::vector<std::string> parts;
    } pages[] = {
        {"web/dashboard.html",
         0,
         {"<table id=\"encryptors\"", "<table id=\"decryptors\"", "<table id=\"senders\"",
          "<table id=\"receivers\"", "Lab &quot;B&quot;", "Out2", "In2",
          "href=\"editEncryptor.html?Action=Modify&amp;Index=2\"",
          "action=\"editDecryptor.html?Action=Delete&amp;Index=2\"",
          "href=\"editSenderRoute.html?Action=Modify&amp;Index=1\"",
          "action=\"editReceiverRoute.html?Action=Delete&amp;Index=2\"",
          "href=\"editReceiverRoute.html?Action=Add\""}},
        {"web/about.html", 1, {"<span id=\"version\">1.0.1</span>"}},
        {"web/logs.html",
         2,
         {"<table id=\"errorMailer\"", "mail.example", "kova&amp;co",
          "<form id=\"testMail\" method=\"post\" action=\"editErrorMailer.html?Action=Test\">",
          "<input type=\"submit\" value=\"Send test mail\">", "<pre id=\"serviceLog\">"}},
        {"web/kovams.html",
         3,
         {"<table id=\"kovams\"", "sender-party", "receiver-party", "kova.example", "18080", "keys/store.ks",
          "href=\"editSettings.html?Action=Modify&amp;Index=1\"",
          "href=\"editKeyStore.html?Action=Modify&amp;Index=1\"",
          "href=\"editPassword.html?Action=Modify&amp;Index=1\""}},
    };
    const char* const tabs[][2] = {{"Dashboard", "dashboard.html"},
                                   {"About", "about.html"},
                                   {"Logs", "logs.html"},
                                   {"KOVA MS", "kovams.html"}};
    for (const auto& page : pages) {
        SCOPED_TRACE(page.page);
        const std::string body = draw(page.page, {{"tabMode", std::to_string(page.tab)}});
        // Stops the test at a failed page, since the error text would satisfy the checks further
        // down that only want something absent.
        ASSERT_FALSE(contains(body, "failed: ")) << body;
        for (const std::string& part : page.parts) {
            EXPECT_TRUE(contains(body, part)) << part << "\n" << body;
        }
        // The tab bar: this page's tab as a header, each other one a link to its page.
        for (int tab = 0; tab < 4; ++tab) {
            // For tab 2 this gives <a href="logs.html?tabMode=2">Logs</a>.
            const std::string link = std::string("<a href=\"") + tabs[tab][1] +
                                     "?tabMode=" + std::to_string(tab) + "\">" + tabs[tab][0] + "</a>";
            // One comparison checks both directions: the link must be there for the three other
            // tabs and must be missing for the page's own.
            EXPECT_EQ(tab != page.tab, contains(body, link)) << link;
        }
        EXPECT_TRUE(contains(body, std::string("<th class=\"header\">&nbsp;&nbsp;&nbsp;&nbsp;") +
                                       tabs[page.tab][0] + "&nbsp;"));
        // The message item right after the bar's top, empty without a message; the bar closes.
        EXPECT_TRUE(contains(body, "<div id=\"message\"></div>"));
        // find gives npos, the largest value, for a missing text. Without the bar's marker the
        // comparison fails; a missing message item would pass it, but the check before has already
        // looked for that.
        EXPECT_LT(body.find("<!-- TABBED FOLDER BEGINS HERE-->"), body.find("<div id=\"message\">"));
        // The line ends are part of the match: "\r\n" inside the table and a bare "\n" after it.
        EXPECT_TRUE(contains(body, "</td>\r\n</tr>\r\n</table>\n</body>")) << "the bar's bottom";
        EXPECT_FALSE(contains(body, "<i>")) << body;
        EXPECT_FALSE(contains(body, "</br>")) << "a void element written as an open and a close tag";
        EXPECT_FALSE(contains(body, "</input>"));
    }
    const std::string dashboard = draw("web/dashboard.html");
    EXPECT_EQ(3u, count(dashboard, EscapedClient))
        << "the client, the name its Delete button posts and the receiver route naming it";
    EXPECT_TRUE(contains(dashboard, std::string("<input type=\"hidden\" name=\"EntryName\" value=\"") +
                                        EscapedClient + "\">"));
    // Two clients, two servers, two sender routes and two receiver routes make eight rows, and the
    // next check wants one delete form for each.
    EXPECT_EQ(8u, count(dashboard, "<tr class=\"row\">"));
    EXPECT_EQ(8u, count(dashboard, "<form class=\"delete\" method=\"post\""));
}

TEST_F(KOVAwebDocumentsTest, TheDashboardDrawnAgainListsNoDirectory) {
    const std::string first = draw("web/dashboard.html");
    // Without this, two failed drawings would also leave the number of listings unchanged and the
    // test would prove nothing.
    ASSERT_NE(std::string::npos, first.find("<table id=\"decryptors\"")) << first;
    // Every template, tab bar and page file is cached now; the rows each call a template.
    const uint64_t before = FILdirEnumerator::listingsStarted();
    const std::string again = draw("web/dashboard.html");
    EXPECT_NE(std::string::npos, again.find("<table id=\"decryptors\"")) << again;
    EXPECT_EQ(before, FILdirEnumerator::listingsStarted());
}

TEST_F(KOVAwebDocumentsTest, FormsCarryTheSessionsTokenAndAFormsMessageShowsAsMarkupOnce) {
    // A browser's first visit: the message item gives the new session its token before the lists
    // are drawn, so every form already carries it.
    TEMpageHandler first((Tree / "web/dashboard.html").c_str(), &Web);
    HTPresponse response(Web.contentTypes());
    response.setStatus(200);
    first.render(response);
    const std::string body(reinterpret_cast<const char*>(response.bodyData()), response.bodyLength());
    const uint64_t session = first.sessionId();
    // The later drawings pass this id on, and 0 would stand for no session.
    ASSERT_NE(0u, session);
    const COLstring* stored = Web.sessionValue(session, "FormToken");
    ASSERT_NE(nullptr, stored);
    // Copied into a string of its own, so the comparisons below do not depend on the pointer into
    // the session's values.
    const std::string token = str(*stored);
    ASSERT_EQ(32u, token.size());
    EXPECT_EQ(8u, count(body, "<input type=\"hidden\" name=\"FormToken\" value=\"" + token + "\">")) << body;
    // Drawn with the same session, so the form must repeat the token already given; a fresh one
    // would not match. The field has to stand directly before the button.
    EXPECT_TRUE(contains(draw("web/logs.html", {}, session),
                         "<input type=\"hidden\" name=\"FormToken\" value=\"" + token +
                             "\"><input type=\"submit\" value=\"Send test mail\">"));

    // A form's message left in the session: shown as the form wrote it, then gone.
    Web.setSessionValue(session, "ErrorMessage", "<b>Name</b>: Required field has no value.");
    // The <b> must arrive unescaped, unlike the configured values, which are shown as text.
    EXPECT_TRUE(contains(draw("web/kovams.html", {{"tabMode", "3"}}, session),
                         "<div id=\"message\"><p class=\"message\"><b>Name</b>: Required field has no "
                         "value.</p></div>"));
    // The same request again: the first drawing has taken the message out of the session.
    EXPECT_TRUE(contains(draw("web/kovams.html", {{"tabMode", "3"}}, session), "<div id=\"message\"></div>"));
}

TEST_F(KOVAwebDocumentsTest, TheLogShowsAsTextAndTheMailerWithoutItsPassword) {
    COLstring path;
    KOVAlogFileSink::logFilePath(path, KOVAclock::now());
    // Cuts off the tree's path and the slash after it: with a tree at /tmp/t, /tmp/t/logs/a.log
    // becomes logs/a.log. This relies on the log file lying below the tree.
    const std::string relative = str(path).substr(Tree.path().size() + 1);
    Tree.makeDir(relative.substr(0, relative.rfind('/')));
    Tree.write(relative, "[entry TID:1]\r\nMSH|^~\\&|LAB|<ward>|\r\n");
    const std::string body = draw("web/logs.html", {{"tabMode", "2"}});
    // Only the characters that mean something in markup change: & and the angle brackets become
    // entities, while the backslash, ^ and ~ stay.
    EXPECT_TRUE(contains(body, "MSH|^~\\&amp;|LAB|&lt;ward&gt;|")) << body;
    EXPECT_FALSE(contains(body, "<ward>"));
    // The prefix and the rest of the stored password are looked for separately, so a page showing
    // just one of them fails as well.
    EXPECT_FALSE(contains(body, "AES:")) << body;
    EXPECT_FALSE(contains(body, "c2VjcmV0"));
}

TEST_F(KOVAwebDocumentsTest, TheExceptionPageShowsTheFailureAsText) {
    TEMpageHandler handler((Tree / "web/server/exception.html").c_str(), &Web);
    handler.addGetValue("ErrorMessage", "<script>bad</script> & more");
    HTPresponse response(Web.contentTypes());
    response.setStatus(500);
    handler.render(response);
    const std::string body(reinterpret_cast<const char*>(response.bodyData()), response.bodyLength());
    // The match runs from the opening tag to the closing one, so the message must fill the element
    // exactly, with its & escaped once.
    EXPECT_TRUE(contains(body, "<pre id=\"errorMessage\" class=\"error\">&lt;script&gt;bad&lt;/script&gt; "
                               "&amp; more</pre>"))
        << body;
    EXPECT_FALSE(contains(body, "<script>"));
}

} // namespace
