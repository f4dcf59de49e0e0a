// TEMpageHandlerTest.cpp - TEM pages rendered without a network: page items, conditions,
// redirects, sessions, and the renderer base's services that reach the page.
#include "TEMpageHandler.h"

#include "COLerror.h"
#include "COLostream.h"
#include "FILfilePath.h"
#include "FILfileWatcher.h"
#include "HTPresponse.h"
#include "TEMrenderer.h"
#include "TEMtestPage.h"
#include "TEMtestRenderers.h"
#include "TEMwebServer.h"
#include "TestTempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>

namespace {

// Each test writes a page into a temporary documents directory, builds a handler for it from maps
// of query, form and cookie values, renders it and checks the body, headers, status or error.
// page() has to run before the render() without arguments, because it makes the handler that
// render() uses. To run its own code inside a page item, a test sets the global TEMtestAction,
// which the action renderer calls with itself and the output. All pages of a test share one
// response, so a header or status can carry over from one page to the next.
std::string str(const COLstring& text) { return std::string(text.c_str(), text.size()); }

// An item that renders as "Y", or as its rendererInfo text when it has one.
const char* const Text = "<?renderer=\"TEMtestTextRenderer\"?>";

class TEMpageHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        TEMregisterTestRenderers();
        TEMtestAction = nullptr;
        Server.documentsDirectory().setFileName(Docs.path().c_str());
    }
    // Some actions capture locals of their test by reference, so none may stay set once the test
    // has ended.
    void TearDown() override { TEMtestAction = nullptr; }

    // Writes the page below the documents directory, makes its handler with the values.
    TEMpageHandler& page(const std::string& text, const std::map<std::string, std::string>& query = {},
                         const std::map<std::string, std::string>& post = {},
                         const std::map<std::string, std::string>& cookies = {},
                         const std::string& name = "page.html") {
        // With the default name, each page of a test overwrites the one before it in the same
        // file.
        const std::string path = Docs.writeFile(name, text);
        // A new write time for each page, seen by a pass of the file watcher: each page shows.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {1600000000 + ++Tick, 0}};
        // Only the write time is changed; UTIME_OMIT leaves the access time alone. Tick is raised
        // first, so the pages of a test get 1600000001, 1600000002 and so on, and differ even when
        // written within the same moment.
        EXPECT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
        FILfileWatcher::checkNow();
        // The handler of the previous page is destroyed here, so a reference returned by an
        // earlier call must not be used any more.
        Page = TEMtestPage(path, Server, query, post, cookies);
        return *Page;
    }
    // Renders the page written last; the body.
    std::string render() {
        Page->render(Response);
        return body();
    }
    std::string render(const std::string& text, const std::map<std::string, std::string>& query = {},
                       const std::map<std::string, std::string>& post = {}) {
        page(text, query, post);
        return render();
    }
    std::string body() const {
        const auto* bytes = reinterpret_cast<const char*>(Response.bodyData());
        // Built from the length, so zero bytes are kept; a response without body data reads as "".
        return bytes ? std::string(bytes, Response.bodyLength()) : std::string();
    }
    // The description of what rendering the page throws; "" when it renders.
    std::string failure(const std::string& text, uint32_t* code = nullptr) {
        // Stands outside the try block: only errors of the rendering are reported as the result.
        // The code is written only when an error is caught, so the caller has to preset it.
        page(text);
        try {
            Page->render(Response);
        } catch (const COLerror& error) {
            if (code) {
                *code = error.Code();
            }
            return error.Description();
        }
        return "";
    }
    // A header that was not set reads as "", which the tests use to show that no cookie was sent.
    std::string header(const char* name) const { return str(Response.header(name)); }

    TestTempDir Docs;
    // Declared before Response, whose constructor takes the server's content types, and before
    // Page, which is built on the server and therefore has to be destroyed first.
    TEMwebServer Server;
    HTPresponse Response{Server.contentTypes()};
    std::unique_ptr<TEMpageHandler> Page;
    long Tick = 0;
};

TEST_F(TEMpageHandlerTest, TextIsCopiedAndItemsAreReplacedByTheirRenderers) {
    // In the row with "x?>y" the item is cut after x, so its value has no closing quote and is
    // taken as "x"; the remaining y"?>b is copied as text, which gives axy"?>b. The row with the 0
    // byte passes its length of 3, as the string would otherwise end at the a.
    const struct {
        std::string page;
        std::string expected;
    } cases[] = {
        {"<html><body>plain\r\n</body></html>", "<html><body>plain\r\n</body></html>"},
        {std::string("a") + Text + "b", "aYb"},
        {std::string(Text) + Text, "YY"},
        {"?> alone stays text", "?> alone stays text"},
        // Blanks, line breaks and other text in an item are ignored.
        {"a<?\r\n  renderer=\"TEMtestTextRenderer\" note=\"x\"\r\n?>b", "aYb"},
        // The first "?>" ends the item, even inside a value: rendererInfo then runs to its end.
        {"a<?renderer=\"TEMtestTextRenderer\" rendererInfo=\"x?>y\"?>b", "axy\"?>b"},
        {"<?renderer=\"TEMtestTextRenderer\" rendererInfo=\"info text\"?>", "info text"},
        // A 0 byte ends the page.
        {std::string("a\0b", 3) + Text, "a"},
        {"", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.page);
        EXPECT_EQ(row.expected, render(row.page));
        EXPECT_EQ("text/html", header("Content-Type"));
        EXPECT_EQ(200, Response.status());
    }
}

TEST_F(TEMpageHandlerTest, LineEndsOfTheOutputAreCrLf) {
    TEMtestAction = [](TEMrenderer&, COLostream& output) { output << "one" << newline << "two"; };
    // Only the newline written by the renderer becomes CR LF; the bare line feed at the end of the
    // page is copied as it stands.
    EXPECT_EQ("<p>one\r\ntwo</p>\n", render("<p><?renderer=\"TEMtestActionRenderer\"?></p>\n"));
}

TEST_F(TEMpageHandlerTest, ConditionsDecideWhetherAnItemRenders) {
    using Values = std::map<std::string, std::string>;
    // $G reads the query and $P the form, so the row with both a and b in the query fails its $P
    // term. A missing value counts as empty, which makes "$Ga!=1" true without any a. Terms joined
    // by "&" must all hold.
    const struct {
        const char* condition;
        Values query;
        Values post;
        bool renders;
    } cases[] = {
        {"$Ga==1", {{"a", "1"}}, {}, true},
        {"$Ga==1", {{"a", "2"}}, {}, false},
        {"$Ga==1", {}, {}, false},
        {"$Ga!=1", {{"a", "1"}}, {}, false},
        {"$Ga!=1", {{"a", "2"}}, {}, true},
        {"$Ga!=1", {}, {}, true},
        // An empty value matches a missing one.
        {"$Ga==", {}, {}, true},
        {"$Ga==", {{"a", ""}}, {}, true},
        {"$Ga==", {{"a", "x"}}, {}, false},
        {"$Ga==1&$Pb==2", {{"a", "1"}}, {{"b", "2"}}, true},
        {"$Ga==1&$Pb==2", {{"a", "1"}}, {{"b", "3"}}, false},
        {"$Ga==1&$Pb==2", {{"a", "1"}, {"b", "2"}}, {}, false},
        {"$Ga==1&$Pb==2", {}, {{"b", "2"}}, false},
        // The empty rest after "&" is true.
        {"$Ga==1&", {{"a", "1"}}, {}, true},
        {"$Ga!=1&$Ga!=2", {{"a", "3"}}, {}, true},
        {"$Ga!=1&$Ga!=2", {{"a", "2"}}, {}, false},
        // Case matters; a blank belongs to the value.
        {"$Ga==X", {{"a", "x"}}, {}, false},
        {"$Ga== 1", {{"a", "1"}}, {}, false},
        {"", {}, {}, true},
        // A term without an operator is false, wherever it stands.
        {"$Ga", {{"a", "1"}}, {}, false},
        {"$Ga=1", {{"a", "1"}}, {}, false},
        {"$Ga&$Gb==1", {{"b", "1"}}, {}, false},
        {"$Gb==1&$Ga", {{"b", "1"}}, {}, false},
        {"$", {}, {}, false},
        {"==", {}, {}, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.condition);
        // The brackets show that the text around the item is still copied when the item itself
        // renders nothing.
        const std::string text =
            std::string("[<?renderer=\"TEMtestTextRenderer\" condition=\"") + row.condition + "\"?>]";
        EXPECT_EQ(row.renders ? "[Y]" : "[]", render(text, row.query, row.post));
    }
}

// The plain "[]" is the proof: an unknown renderer or data protocol throws as soon as it is asked
// for, so the condition must have been decided first.
TEST_F(TEMpageHandlerTest, AFalseConditionMakesNoRendererAndLoadsNoData) {
    // The renderer and the data both do not exist: nothing is asked of the registries.
    EXPECT_EQ("[]",
              render("[<?data=\"none://x\" renderer=\"TEMtestNoSuchRenderer\" condition=\"$Ga==1\"?>]"));
}

TEST_F(TEMpageHandlerTest, SessionConditionsReadTheSessionWithoutMakingOne) {
    const uint64_t id = Server.createSession();
    Server.setSessionValue(id, "ErrorMessage", "Port taken");
    // With nothing after "!=", the second term holds only when the session has a non-empty
    // ErrorMessage.
    const std::string text =
        "[<?renderer=\"TEMtestTextRenderer\" condition=\"$GtabMode==2&$SErrorMessage!=\"?>]";
    page(text, {{"tabMode", "2"}}, {}, {{"SessionID", std::to_string(id)}});
    EXPECT_EQ("[Y]", render());
    // The same query without the cookie: the session value now reads as empty, the condition
    // fails, and no session is made just to look it up.
    page(text, {{"tabMode", "2"}});
    EXPECT_EQ("[]", render());
    EXPECT_EQ("", header("Set-Cookie"));
}

TEST_F(TEMpageHandlerTest, FormatAndItemErrorsEndThePage) {
    Docs.writeFile("broken.xml", "<TEMrendererInfo><unclosed></TEMrendererInfo>");
    // A data attribute behind renderer fails because the search for renderer goes on from where
    // data was found. "rendererInfo" does not pass for renderer either, since the name must be
    // followed directly by =". A rendererInfo of missing.xml is loaded as a file and fails,
    // whereas plain text like "info text" is handed over as it is.
    const struct {
        std::string page;
        std::string description;
        uint32_t code;
    } cases[] = {
        {"a<?renderer=\"TEMtestTextRenderer\" b",
         "TEM page handler error: Page item start encountered, but no end tag.  Invalid page format.",
         0x80000201},
        {std::string(Text) + "<?",
         "TEM page handler error: Page item start encountered, but no end tag.  Invalid page format.",
         0x80000201},
        // The attributes are searched in their fixed order.
        {"<?renderer=\"TEMtestTextRenderer\" data=\"file://x.xml\"?>",
         "TEM page item format error: No 'renderer=\"' found.", 0x80003000},
        {"<?rendererInfo=\"x\"?>", "TEM page item format error: No 'renderer=\"' found.", 0x80003000},
        {"<?data=\"file://x.xml renderer=?>",
         "TEM page item format error: No end quote for data element found.", 0x80003000},
        {"<?renderer=\"TEMtestTextRenderer?>",
         "TEM page item format error: No end quote for renderer element found.", 0x80003000},
        {"<?renderer=\"TEMtestTextRenderer\" condition=\"$Ga==1?>",
         "TEM page item format error: No end quote for the conditional element found.", 0x80003000},
        {"<?data=\"nofile.xml\" renderer=\"TEMtestTextRenderer\"?>",
         "TEM page item format error: nofile.xml contains no data protocol (ex. protocol://)", 0x80003000},
        {"<?renderer=\"TEMtestNoSuch\"?>",
         "TEM page item error: Unknown renderer requested from TEMrendererFactory:  TEMtestNoSuch",
         0x80000100},
        {"<?renderer=\"TEMtestTextRenderer\" rendererInfo=\"missing.xml\"?>",
         "TEM page item error: Unable to load specified renderer info missing.xml.", 0x80003000},
        // The data source's own errors pass unchanged.
        {"<?data=\"file://missing.xml\" renderer=\"TEMtestTextRenderer\"?>",
         "TEM page item error: The factory specified to handle protocol file does not know how to create a "
         "TEMdata "
         "object for id: missing.xml",
         0x80000100},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.page);
        // Preset to a value that no row expects, so a page that renders without an error fails
        // this check too.
        uint32_t code = 0;
        EXPECT_EQ(row.description, failure(row.page, &code));
        EXPECT_EQ(row.code, code);
        // Text ahead of the faulty item, like the "a" of the first row, must not reach the
        // response.
        EXPECT_EQ(nullptr, Response.bodyData());
    }
}

TEST_F(TEMpageHandlerTest, TheRendererIsReleasedOnEveryWayOut) {
    Docs.writeFile("data.xml", "<TEMrendererInfo/>");
    // The first of three ways out: the renderer itself throws. In the next two the renderer info
    // and then the data cannot be loaded. After each, the count of live action renderers has to be
    // back at 0.
    TEMtestAction = [](TEMrenderer&, COLostream&) { throw COLerror("renderer failed", 1); };
    EXPECT_EQ("renderer failed", failure("<?renderer=\"TEMtestActionRenderer\"?>"));
    EXPECT_EQ(0, TEMtestLiveActionRenderers);
    EXPECT_NE("", failure("<?renderer=\"TEMtestActionRenderer\" rendererInfo=\"missing.xml\"?>"));
    EXPECT_EQ(0, TEMtestLiveActionRenderers);
    EXPECT_NE("", failure("<?data=\"none://x\" renderer=\"TEMtestActionRenderer\"?>"));
    EXPECT_EQ(0, TEMtestLiveActionRenderers);
    // The renderer sees the records only when the item names them.
    TEMtestAction = [](TEMrenderer& renderer, COLostream& output) {
        // One letter for each thing the renderer can reach, in the order data, renderer info, page
        // handler; "-" stands for a null pointer. The handler is there even when the item names
        // neither record.
        output << (renderer.data() ? "D" : "-") << (renderer.rendererInfo() ? "I" : "-")
               << (renderer.pageHandler() ? "P" : "-");
    };
    EXPECT_EQ("--P", render("<?renderer=\"TEMtestActionRenderer\"?>"));
    EXPECT_EQ("DIP",
              render("<?data=\"file://data.xml\" renderer=\"TEMtestActionRenderer\" rendererInfo=\"x\"?>"));
    EXPECT_EQ(0, TEMtestLiveActionRenderers);
}

TEST_F(TEMpageHandlerTest, RedirectsStopThePageAndSendNoText) {
    bool laterItemRan = false;
    TEMtestAction = [&laterItemRan](TEMrenderer&, COLostream&) { laterItemRan = true; };
    const std::string later = "after<?renderer=\"TEMtestActionRenderer\"?>";
    // The redirect comes once from the data source, while the item is still being prepared, and
    // once from a renderer. In the first case the item's own renderer must not run either, and as
    // it is an action renderer it would set the same flag.
    for (const std::string& item :
         {std::string("<?data=\"testredirect:///next?a=1\" renderer=\"TEMtestActionRenderer\"?>"),
          std::string("<?renderer=\"TEMtestRedirectRenderer\" rendererInfo=\"/next?a=1\"?>")}) {
        SCOPED_TRACE(item);
        // The pass before left 302 in the shared response, which would let the next pass succeed
        // without a redirect of its own.
        Response.setStatus(200);
        // Even the text copied ahead of the item is dropped, which agrees with the Content-Length
        // of 0.
        EXPECT_EQ("", render("before" + item + later));
        EXPECT_TRUE(Page->redirectRequested());
        EXPECT_FALSE(laterItemRan);
        EXPECT_EQ(302, Response.status());
        EXPECT_EQ("/next?a=1", header("Location"));
        EXPECT_EQ("0", header("Content-Length"));
    }
}

TEST_F(TEMpageHandlerTest, TheFirstSessionValueMakesOneSessionAndItsCookie) {
    uint64_t first = 0;
    uint64_t second = 0;
    // Runs once for each of the two items on the page. The first value set makes the session; the
    // second must find it, so both ids read here are equal.
    TEMtestAction = [&](TEMrenderer& renderer, COLostream&) {
        EXPECT_TRUE(renderer.setSessionValue("a", "1"));
        first = renderer.pageHandler()->sessionId();
        EXPECT_TRUE(renderer.setSessionValue("b", "2"));
        second = renderer.pageHandler()->sessionId();
    };
    render("<?renderer=\"TEMtestActionRenderer\"?><?renderer=\"TEMtestActionRenderer\"?>");
    EXPECT_NE(0u, first);
    EXPECT_EQ(first, second);
    // The cookie carries the id as a decimal number, the same form in which the following request
    // hands it back.
    EXPECT_EQ("SessionID=" + std::to_string(first) + "; path=/; HttpOnly; SameSite=Strict",
              header("Set-Cookie"));
    EXPECT_EQ("2", str(*Server.sessionValue(first, "b")));

    // The next request brings the cookie and finds the same session.
    TEMtestAction = [](TEMrenderer& renderer, COLostream& output) { output << renderer.sessionValue("a"); };
    // A marker in the shared response: a page that sends a cookie would replace it, so finding
    // "none" afterwards shows that no new session was announced.
    Response.setHeader("Set-Cookie", "none");
    page("<?renderer=\"TEMtestActionRenderer\"?>", {}, {}, {{"SessionID", std::to_string(first)}});
    EXPECT_EQ("1", render());
    EXPECT_EQ("none", header("Set-Cookie"));
}

TEST_F(TEMpageHandlerTest, ReadingASessionValueMakesNoSession) {
    TEMtestAction = [](TEMrenderer& renderer, COLostream& output) {
        // The id is printed after the value has been read, so a session made by the reading would
        // show here in place of the 0 that means none.
        output << "[" << renderer.sessionValue("a") << "]"
               << std::to_string(renderer.pageHandler()->sessionId()).c_str();
    };
    EXPECT_EQ("[]0", render("<?renderer=\"TEMtestActionRenderer\"?>"));
    EXPECT_EQ("", header("Set-Cookie"));
}

TEST_F(TEMpageHandlerTest, ACookieNamingNoSessionCountsAsNone) {
    // A session that really exists, so that a cookie read too generously would find it and show
    // its id.
    const uint64_t live = Server.createSession();
    Server.setSessionValue(live, "a", "live");
    const std::string text = "<?renderer=\"TEMtestSessionRenderer\"?>";
    // A stale id, a number beyond 64 bits, a non-numeric text.
    for (const std::string& cookie :
         {std::to_string(live + 1), std::string("99999999999999999999999"), std::string("abc"),
          std::string("-") + std::to_string(live), std::string("")}) {
        SCOPED_TRACE(cookie);
        Response.setHeader("Set-Cookie", "none");
        page(text, {}, {}, {{"SessionID", cookie}});
        const std::string id = render();
        EXPECT_NE(std::to_string(live), id);
        EXPECT_NE("0", id);
        EXPECT_EQ("SessionID=" + id + "; path=/; HttpOnly; SameSite=Strict", header("Set-Cookie"));
        // The handler replaces the cookie value it holds, so code later in the same request reads
        // the new id and not the stale one.
        EXPECT_EQ(id, str(Page->cookieValue("SessionID")));
    }
    // The leading digits name the session.
    Response.setHeader("Set-Cookie", "none");
    // Reading stops at the x, so the live session is found and the marker in Set-Cookie stays.
    page(text, {}, {}, {{"SessionID", std::to_string(live) + "x"}});
    EXPECT_EQ(std::to_string(live), render());
    EXPECT_EQ("none", header("Set-Cookie"));
}

TEST_F(TEMpageHandlerTest, RendererServicesReachTheRequestAndThePaths) {
    ::mkdir((Docs / "sub").c_str(), 0777);
    ::mkdir((Docs / "sub/deeper").c_str(), 0777);
    // Filled by the action through a reference and overwritten by each page, so it has to be
    // compared right after the rendering.
    std::string seen;
    TEMtestAction = [&seen](TEMrenderer& renderer, COLostream&) {
        // The separators make empty parts visible: a page at the root has an empty path to the
        // root and shows as "/||page.html".
        seen = str(renderer.pageRelativeDirectory()) + "|" + str(renderer.pathToRoot()) + "|" +
               str(renderer.pageFileName()) + "|" + str(renderer.pageDirectory()) + "|" +
               str(renderer.documentsDirectory());
    };
    // The path to the root has one "../" for each directory below it, so sub/deeper gives
    // "../../". The page directory ends in a slash, the documents directory does not.
    const struct {
        const char* name;
        std::string expected;
    } cases[] = {
        {"page.html", "/||page.html|" + Docs.path() + "/|" + Docs.path()},
        {"sub/page.html", "/sub/|../|page.html|" + Docs.path() + "/sub/|" + Docs.path()},
        {"sub/deeper/page.html",
         "/sub/deeper/|../../|page.html|" + Docs.path() + "/sub/deeper/|" + Docs.path()},
    };
    for (const auto& row : cases) {
        page("<?renderer=\"TEMtestActionRenderer\"?>", {}, {}, {}, row.name);
        render();
        EXPECT_EQ(row.expected, seen);
    }

    TEMtestAction = [](TEMrenderer& renderer, COLostream& output) {
        output << renderer.getIntValue("missing") << "," << renderer.getIntValue("n") << ","
               << renderer.postIntValue("p") << "," << renderer.getValue("s") << ","
               << renderer.postValue("s") << "," << renderer.postValue("missing") << ";";
    };
    // A missing number reads as 0 and "12ab" as its leading 12. The name s is given in both maps
    // with different texts, which shows that getValue() reads the query and postValue() the form.
    EXPECT_EQ("0,12,-7,query,post,;", render("<?renderer=\"TEMtestActionRenderer\"?>",
                                             {{"n", "12ab"}, {"s", "query"}}, {{"p", "-7"}, {"s", "post"}}));
    EXPECT_EQ("G:a=1;P:c=3;", render("<?renderer=\"TEMtestValuesRenderer\"?>", {{"a", "1"}}, {{"c", "3"}}));
}

} // namespace
