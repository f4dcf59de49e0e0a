// TEMtslPageDataTest.cpp - the page data a TSL template sees: how the renderer fills it from the
// request, the session and the page, and what is left of it after a render.
#include "TEMtslPageData.h"

#include "COLostream.h"
#include "FILfilePath.h"
#include "HTPresponse.h"
#include "TEMpageHandler.h"
#include "TEMrendererInfo.h"
#include "TEMtestPage.h"
#include "TEMtestRenderers.h"
#include "TEMtslRenderer.h"
#include "TEMwebServer.h"
#include "TREinstanceSimple.h"
#include "TREreferenceStepGlobal.h"
#include "TRErootInstance.h"
#include "TSLtemplateCache.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

using Values = std::map<std::string, std::string>;

// Checks the page data in two ways: directly, by letting a TEMtslRenderer fill a TEMtslPageData
// whose lists are then compared as maps, and through whole pages whose templates read the global
// "PageData#". The web server object is never started; it only holds the documents directory and
// the sessions, which a page reaches through its SessionID cookie. Where the session has to change
// in the middle of a render, the page names the action renderer and the test supplies
// TEMtestAction.
std::string str(const COLstring& text) { return std::string(text.c_str(), text.size()); }

/// The pairs by name; a name held twice shows as "<twice>".
Values pairs(TREcppMemberVector<TEMtslStringPair>& list) {
    Values result;
    for (uint32_t position = 0; position < list.size(); ++position) {
        const std::string name = str(list[position].name());
        // Since C++17 the right side of an assignment is evaluated first, so count looks before
        // result[name] adds the name. The other way round, even a name held once would show as
        // "<twice>".
        result[name] = result.count(name) ? "<twice>" : str(list[position].value());
    }
    return result;
}

class TEMtslPageDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        TEMregisterTestRenderers();
        TEMtestAction = nullptr;
        Server.documentsDirectory().setFileName(Docs.path().c_str());
        Data.initialize(DataRoot.instance());
    }
    // The action is global and its lambdas capture locals of a test by reference, so it must not
    // outlast the test that set it.
    void TearDown() override { TEMtestAction = nullptr; }

    TEMpageHandler& page(const Values& query = {}, const Values& post = {}, const Values& cookies = {},
                         const std::string& text = "") {
        // Each call writes page.html anew and replaces Page, which ends the life of the handler an
        // earlier call returned.
        Page = TEMtestPage(Docs.writeFile("page.html", text), Server, query, post, cookies);
        return *Page;
    }
    void fill(TEMpageHandler& handler, TEMtslPageData& data) {
        // Filling needs only the page handler; neither renderer information nor data is set.
        TEMtslRenderer renderer;
        renderer.setPageHandler(&handler);
        renderer.fillPageData(data);
    }
    std::string session(const Values& values) {
        const uint64_t id = Server.createSession();
        for (const auto& value : values) {
            Server.setSessionValue(id, value.first.c_str(), value.second.c_str());
        }
        // The id goes back as decimal text, the form in which the SessionID cookie carries it.
        return std::to_string(id);
    }

    TestTempDir Docs;
    TEMwebServer Server;
    // Built from the server's content types, so Server has to be declared before it.
    HTPresponse Response{Server.contentTypes()};
    std::unique_ptr<TEMpageHandler> Page;
    // Declared before Data, which is bound to its instance, so that it is destroyed after Data.
    TRErootInstance DataRoot;
    TEMtslPageData Data;
};

TEST_F(TEMtslPageDataTest, APlainRequestSetsThePathsAndNoValues) {
    fill(page(), Data);
    EXPECT_EQ(0u, Data.getValues().size());
    EXPECT_EQ(0u, Data.postValues().size());
    EXPECT_EQ(0u, Data.sessionValues().size());
    EXPECT_EQ(0u, Data.pageValues().size());
    EXPECT_EQ(0u, Data.sessionTreeValues().size());
    EXPECT_EQ(Docs.path() + "/", str(Data.absolutePath()));
    // The page lies directly in the documents directory, and here both paths are the same text,
    // closing slash included.
    EXPECT_EQ(str(Data.absolutePath()), str(Data.relativePath()));
    EXPECT_EQ("page.html", str(Data.pageName()));
}

TEST_F(TEMtslPageDataTest, EachSourceKeepsItsValueAndThePageValuesTheFirstSources) {
    // The name "both" is in the query, the POST values and the session as q, p and s. Each
    // source's own list keeps its own value, while the page values hold the name once, with the
    // query's q.
    const std::string id = session({{"both", "s"}, {"s", "1"}, {"Name", "S"}});
    fill(page({{"both", "q"}, {"a", "1"}, {"name", "q"}}, {{"both", "p"}, {"p", "1"}}, {{"SessionID", id}}),
         Data);
    EXPECT_EQ((Values{{"both", "q"}, {"a", "1"}, {"name", "q"}}), pairs(Data.getValues()));
    EXPECT_EQ((Values{{"both", "p"}, {"p", "1"}}), pairs(Data.postValues()));
    EXPECT_EQ((Values{{"both", "s"}, {"s", "1"}, {"Name", "S"}}), pairs(Data.sessionValues()));
    // Names that differ in case are two names.
    EXPECT_EQ((Values{{"both", "q"}, {"a", "1"}, {"name", "q"}, {"p", "1"}, {"s", "1"}, {"Name", "S"}}),
              pairs(Data.pageValues()));
}

TEST_F(TEMtslPageDataTest, ACookieNamingNoSessionAddsNothingAndMakesNone) {
    // The cookies stand for a number no session has, a text that is no number, and zero, which is
    // never a session's id.
    for (const char* cookie : {"12345", "abc", "0"}) {
        // A new root for each cookie keeps values filled in an earlier turn from being counted in
        // this one.
        TRErootInstance root;
        TEMtslPageData data;
        data.initialize(root.instance());
        TEMpageHandler& handler = page({}, {}, {{"SessionID", cookie}});
        fill(handler, data);
        EXPECT_EQ(0u, data.sessionValues().size()) << cookie;
        EXPECT_EQ(0u, data.sessionTreeValues().size()) << cookie;
        EXPECT_EQ(0u, handler.sessionId()) << cookie;
        EXPECT_FALSE(Server.hasSession(12345));
    }
}

TEST_F(TEMtslPageDataTest, ASessionMadeByTheRendererBeforeItsRenderIsSeen) {
    for (const bool queryToo : {false, true}) {
        TRErootInstance root;
        TEMtslPageData data;
        data.initialize(root.instance());
        // Runs while the page renders. The request has no cookie, so the new session can be found
        // only through the page handler, which is why the fill uses the renderer's own handler.
        TEMtestAction = [&](TEMrenderer& renderer, COLostream&) {
            renderer.setSessionValue("ErrorMessage", "from the form");
            fill(*renderer.pageHandler(), data);
        };
        page(queryToo ? Values{{"ErrorMessage", "from the query"}} : Values{}, {}, {},
             "<?renderer=\"TEMtestActionRenderer\"?>")
            .render(Response);
        EXPECT_EQ((Values{{"ErrorMessage", "from the form"}}), pairs(data.sessionValues()));
        // The session value reaches the page values only when the query has no value of that name;
        // the session's own list shows it in both turns.
        EXPECT_EQ(queryToo ? "from the query" : "from the form", pairs(data.pageValues())["ErrorMessage"]);
    }
}

TEST_F(TEMtslPageDataTest, ASessionTreeIsCopiedAndTheCopyIsItsOwn) {
    TRErootInstance tree;
    TEMrendererInfo record;
    record.initialize(tree.instance());
    record.addProperty("title", "Clients");
    Data.addSessionTreeValue("settings", tree.instance());

    ASSERT_EQ(1u, Data.sessionTreeValues().size());
    TEMtslStringTreePair& pair = Data.sessionTreeValues()[0];
    EXPECT_EQ("settings", str(pair.name()));
    auto& copy = static_cast<TREinstanceComplex&>(pair.instance().member(COLstring("Value")));
    // The type is read only once the copy is known to have one; an assertion that went on would
    // call type() on an untyped instance.
    ASSERT_TRUE(copy.hasType());
    EXPECT_STREQ("TEMrendererInfo", copy.type().name());

    TEMrendererInfo copied;
    copied.initialize(copy);
    EXPECT_EQ("Clients", str(copied.property("title")));
    // Writing to the copy tells a real copy from a shared tree: if the two were shared, record
    // would read "Changed" as well.
    copied.addProperty("title", "Changed");
    EXPECT_EQ("Changed", str(copied.property("title")));
    EXPECT_EQ(1u, record.properties().size());
    EXPECT_EQ("Clients", str(record.property("title")));
}

// The global step "PageData#", bound from anywhere.
TREinstance* boundPageData() {
    TRErootInstance root;
    TREreferenceStepGlobal step;
    step.initialize(root.instance());
    step.setName(TEMtslRenderer::PageDataGlobal);
    TREinstanceSimple anywhere;
    // A global step does not depend on where it starts, so an unrelated instance will do. The
    // callers only compare the result with null, which means that no page data is registered.
    return step.bind(anywhere);
}

TEST_F(TEMtslPageDataTest, ARenderWithoutDataSeesThePageDataWhichIsGoneAfterIt) {
    // Positions in a template path count from one, so GetValues[1] is the first query value, while
    // the list index used in pairs counts from zero.
    const std::string templatePath =
        Docs.writeFile("t.tsl", "<template>[<value-of select=\"PageData#/PageName\"/>|"
                                "<value-of select=\"PageData#/GetValues[1]/Value\"/>]"
                                "</template>");
    page({{"x", "1"}}, {}, {}, "<?renderer=\"TEMtslRenderer\" rendererInfo=\"t.tsl\"?>").render(Response);
    // The length is passed along so that the comparison covers the whole body and does not rely on
    // a closing zero byte.
    EXPECT_EQ("[page.html|1]",
              std::string(reinterpret_cast<const char*>(Response.bodyData()), Response.bodyLength()));
    EXPECT_EQ(nullptr, boundPageData());

    // The cached template served the render, and serves the next one unparsed.
    const auto first = TSLtemplateCache::get(templatePath.c_str());
    page({{"x", "2"}}, {}, {}, "<?renderer=\"TEMtslRenderer\" rendererInfo=\"t.tsl\"?>").render(Response);
    EXPECT_EQ(first, TSLtemplateCache::get(templatePath.c_str()));
    EXPECT_EQ(nullptr, boundPageData());
}

// The items of one page share their page data until an item changes the session; each TSL item
// still sees the session as it is when its turn comes.
TEST_F(TEMtslPageDataTest, EachItemSeesTheSessionAsTheItemsBeforeItLeftIt) {
    Docs.writeFile("t.tsl", "<template>[<for-each select=\"PageData#/SessionValues\"><value-of select=\"Name\"/>="
                            "<value-of select=\"Value\"/></for-each>|"
                            "<value-of select=\"PageData#/GetValues[1]/Value\"/>]</template>");
    int step = 0;
    TEMtestAction = [&](TEMrenderer& renderer, COLostream&) {
        ++step;
        // The first action sets n to 1, the second sets it to 2 and the third removes it. The step
        // count lives outside the lambda because all three action items run the same function.
        if (step == 3) {
            renderer.pageHandler()->removeSessionValue("n");
        } else {
            renderer.setSessionValue("n", std::to_string(step).c_str());
        }
    };
    const std::string tsl = "<?renderer=\"TEMtslRenderer\" rendererInfo=\"t.tsl\"?>";
    const std::string action = "<?renderer=\"TEMtestActionRenderer\"?>";
    // No session at first: the first action makes one.
    page({{"x", "q"}}, {}, {}, tsl + action + tsl + tsl + action + tsl + action + tsl + tsl).render(Response);
    // Six template items give six brackets. The two in a row after the first action both show n=1,
    // the one after the second shows n=2, and the last two are empty again. The query value q
    // stays in each, so refreshing the session part does not lose the rest.
    EXPECT_EQ("[|q][n=1|q][n=1|q][n=2|q][|q][|q]",
              std::string(reinterpret_cast<const char*>(Response.bodyData()), Response.bodyLength()));
    EXPECT_EQ(nullptr, boundPageData());
}

} // namespace
