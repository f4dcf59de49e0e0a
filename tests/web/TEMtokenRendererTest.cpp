// TEMtokenRendererTest.cpp - token replacement: items from the request, the session, the data
// and the renderer's hook, vector and table items, escaping, and the renderer's errors.
#include "TEMtokenRenderer.h"

#include "COLerror.h"
#include "COLostream.h"
#include "FILfilePath.h"
#include "TEMpageHandler.h"
#include "TEMrendererInfo.h"
#include "TEMtestRenderers.h"
#include "TEMwebServer.h"
#include "TREcppRecord.h"
#include "TREinstanceSimple.h"
#include "TRErootInstance.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#define TEMtokenTestData_FIELDS(FIELD)                                                                       \
    FIELD(COLstring, Name, name)                                                                             \
    FIELD(TEMrendererInfoPair, Record, record)                                                               \
    FIELD(TREcppMemberVector<COLstring>, Items, items)                                                       \
    FIELD(TREcppMemberVector<COLstring>, A, a)                                                               \
    FIELD(TREcppMemberVector<COLstring>, B, b)

// The data of the tests' page items: a simple, a record and three vector members.
class TEMtokenTestData : public TREcppClass {
    TRE_RECORD(TEMtokenTestData, TREcppClass, TEMtokenTestData_FIELDS)
public:
    void setName(const COLstring& name);
};

TRE_RECORD_DEFINE(TEMtokenTestData, "TEMtokenTestData", false, TEMtokenTestData_FIELDS)

void TEMtokenTestData::setName(const COLstring& name) { pMember->Name = name; }

namespace {

void fill(TREcppMemberVector<COLstring>& list, const std::vector<const char*>& values) {
    for (const char* value : values) {
        static_cast<TREinstanceSimple&>(list.value().push_back()).value().string() = value;
    }
}

class TEMtokenRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        TEMregisterTestRenderers();
        Server.documentsDirectory().setFileName(Docs.path().c_str());
        Page.reset(new TEMpageHandler((Docs.path() + "/page.html").c_str(), &Server));
        Data.initialize(DataRoot.instance());
        Data.setName("Ann & Bob");
        fill(Data.items(), {"a", "<b>"});
        fill(Data.a(), {"1", "2", "3"});
        fill(Data.b(), {"x"});
    }

    // The renderer's output for the html, with or without the data.
    std::string render(const std::string& html, bool withData = true) {
        // The renderer binds an object of its own to the record, so each render has its own.
        TRErootInstance infoRoot;
        {
            TEMrendererInfo info;
            info.initialize(infoRoot.instance());
            info.addProperty(TEMrendererInfo::HtmlProperty, html.c_str());
        }
        TEMtokenRenderer renderer;
        renderer.setRendererInfo(infoRoot.instance());
        if (withData) {
            renderer.setData(DataRoot.instance());
        }
        renderer.setPageHandler(Page.get());
        COLstring text;
        {
            COLostream out(text);
            renderer.render(out);
        }
        return std::string(text.c_str(), text.size());
    }
    // The description of what rendering throws; "" when it renders.
    std::string failure(const std::string& html) {
        try {
            render(html);
        } catch (const COLerror& error) {
            return error.Description();
        }
        return "";
    }

    TestTempDir Docs;
    TEMwebServer Server;
    std::unique_ptr<TEMpageHandler> Page;
    TRErootInstance DataRoot;
    TEMtokenTestData Data;
};

TEST_F(TEMtokenRendererTest, ItemsAreReplacedByTheirValuesEscaped) {
    const uint64_t id = Server.createSession();
    Server.setSessionValue(id, "x", "from session");
    Server.setSessionValue(id, "s", "<i>");
    Page->addCookie("SessionID", std::to_string(id).c_str());
    Page->addGetValue("user", "Ann");
    Page->addGetValue("empty", "");
    Page->addGetValue("x", "");
    Page->addGetValue("evil", "<script>'&\"");
    Page->addPostValue("p", "posted");
    const struct {
        const char* html;
        const char* expected;
    } cases[] = {
        {"no tokens <b>at all</b>", "no tokens <b>at all</b>"},
        // Unknown openers and lone closers are text.
        {"$X{user}$ and }$ and $G user", "$X{user}$ and }$ and $G user"},
        {"Hello $G{user}$!", "Hello Ann!"},
        {"Hello $G{nobody}$!", "Hello !"},
        {"$P{p}$ $S{s}$ $S{none}$", "posted &lt;i&gt; "},
        // An empty query value gives way to the session's.
        {"$GS{x}$|$GS{user}$|$GS{none}$", "from session|Ann|"},
        {"[$R{anything}$]", "[]"},
        {"$G{evil}$", "&lt;script&gt;&apos;&amp;&quot;"},
        // Simple, missing, record and vector members.
        {"${Name}$|${Missing}$|${Record}$|${Items}$", "Ann &amp; Bob|||"},
        // Both occurrences go when the first is met.
        {"$G{user}$ and $G{user}$", "Ann and Ann"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(each.expected, render(each.html)) << each.html;
    }
}

TEST_F(TEMtokenRendererTest, EachTokenIsReplacedWhereItWasFoundByteForByte) {
    // Values with zero bytes and with token texts: neither stops the renderer or is read again.
    using namespace std::string_literals;
    const auto bytes = [](const std::string& text) {
        COLstring value;
        value.append(static_cast<uint32_t>(text.size()), text.data());
        return value;
    };
    const uint64_t id = Server.createSession();
    Server.setSessionValue(id, "x", bytes(std::string("s\0", 2)));
    Page->addCookie("SessionID", std::to_string(id).c_str());
    Page->addGetValue("x", bytes(std::string("\0", 1)));
    Page->addGetValue("y", "$G{x}$");
    Page->addGetValue("z", "$P{x}$ and }$");
    Page->addPostValue("x", bytes(std::string("p\0q", 3)));
    const struct {
        const char* html;
        std::string expected;
    } cases[] = {
        {"G=[$G{x}$] P=[$P{x}$] S=[$S{x}$] GS=[$GS{x}$]", "G=[\0] P=[p\0q] S=[s\0] GS=[\0]"s},
        {"$G{x}$$G{x}$|$G{x}$", "\0\0|\0"s},
        // A value that holds a token's text is written as text.
        {"$G{y}$|$G{x}$", "$G{x}$|\0"s},
        {"$G{z}$ $P{x}$", "$P{x}$ and }$ p\0q"s},
        {"$G{y}$ $G{y}$", "$G{x}$ $G{x}$"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(each.expected, render(each.html)) << each.html;
    }
}

TEST_F(TEMtokenRendererTest, VectorAndTableItemsRepeatTheirBodies) {
    const struct {
        const char* html;
        const char* expected;
    } cases[] = {
        {"<ul>$V{<li>${Items}$</li>}V$</ul>", "<ul><li>a</li><li>&lt;b&gt;</li></ul>"},
        {"<ul>$V{<li>${Missing}$</li>}V$</ul>", "<ul></ul>"},
        {"<ul>$V{<li>${Name}$</li>}V$</ul>", "<ul></ul>"},
        // A body without a complete placeholder gives nothing.
        {"[$V{<li>no placeholder</li>}V$]", "[]"},
        {"[$V{<li>${Items</li>}V$]", "[]"},
        // The shorter column is empty in the later rows.
        {"$T{<tr>${A}$:${B}$</tr>}T$", "<tr>1:x</tr><tr>2:</tr><tr>3:</tr>"},
        {"$T{<tr>${B}$</tr>}T$", "<tr>x</tr>"},
        {"[$T{<tr>${Missing}$</tr>}T$]", "[]"},
        // A placeholder of a missing vector stays in the rows of the others.
        {"$T{${B}$${Missing}$}T$", "x${Missing}$"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(each.expected, render(each.html)) << each.html;
    }
}

TEST_F(TEMtokenRendererTest, WithoutDataTheDataTokensAreEmpty) {
    EXPECT_EQ("[||]", render("[${Name}$|$V{<li>${Items}$</li>}V$|$T{${A}$}T$]", false));
}

TEST_F(TEMtokenRendererTest, MissingClosersAndMissingHtmlFail) {
    const struct {
        const char* html;
        const char* expected;
    } cases[] = {
        {"$G{user", "TEMtokenRenderer error: Unable to find closing tag,}$, for item."},
        {"${Name", "TEMtokenRenderer error: Unable to find closing tag,}$, for item."},
        {"$V{<li>${Items}$</li>", "TEMtokenRenderer error: Unable to find closing tag,}V$, for Vector item."},
        {"$T{<td>${A}$</td>", "TEMtokenRenderer error: Unable to find closing tag,}T$, for Table item."},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(each.expected, failure(each.html)) << each.html;
    }

    TEMtokenRenderer renderer;
    renderer.setPageHandler(Page.get());
    COLstring text;
    COLostream out(text);
    try {
        renderer.render(out);
        FAIL() << "rendered without html";
    } catch (const COLerror& error) {
        EXPECT_EQ("TEMtokenRenderer error: No html present to perform token replacement on.",
                  std::string(error.Description()));
        EXPECT_EQ(0x80003000u, error.Code());
    }
}

} // namespace
