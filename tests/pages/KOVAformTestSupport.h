// KOVAformTestSupport.h - a fake form registered for the tests, and a fixture that renders its
// page through the page handler as the request pipeline does.
#pragma once

#include "FILfilePath.h"
#include "HTPresponse.h"
#include "KOVAformRenderer.h"
#include "KOVAformToken.h"
#include "KOVApageRequestSupport.h"
#include "KOVApageTextSupport.h"
#include "TEMpageHandler.h"
#include "TEMrendererFactory.h"
#include "TEMwebServer.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/// What the fake form does and what it was asked; reset by the fixture.
struct KOVAtestFormScript {
    /// The operations called, in order: "prepareAdd", "readAndCheckModify(1)", ...
    std::vector<std::string> Calls;
    /// The message that prepareAdd, the read-and-checks and checkDelete add; none when empty.
    std::string PrepareAddError, CheckError, DeleteRefusal;
    /// The checks run on the posted values: the field checks take "Name" and "Port".
    bool CheckFields = false;
    /// The unique-name error that readAndCheckModify quotes for the posted "Name".
    bool NameInUse = false;
    /// The form edits one entry, as the settings forms do, not a list.
    bool OneEntry = false;
    /// The names of the list's entries, in order.
    std::vector<std::string> Entries;

    std::string calls() const {
        std::string all;
        for (const std::string& call : Calls) {
            all += (all.empty() ? "" : " ") + call;
        }
        return all;
    }
};

extern KOVAtestFormScript KOVAtestForm;

/// The fake form: records its calls in KOVAtestForm and fails as it says.
class KOVAtestFormRenderer : public KOVAformRenderer {
public:
    void prepareAdd() override {
        KOVAtestForm.Calls.push_back("prepareAdd");
        failWith(KOVAtestForm.PrepareAddError);
    }
    void readAndCheckAdd() override {
        KOVAtestForm.Calls.push_back("readAndCheckAdd");
        check();
    }
    void readAndCheckModify(uint32_t index) override {
        KOVAtestForm.Calls.push_back("readAndCheckModify(" + std::to_string(index) + ")");
        check();
        if (KOVAtestForm.NameInUse) {
            // As a form quotes another part's error about a posted name.
            addError(fieldMessage("Name",
                                  messageValue("The name \"" + postValue("Name") + "\" is already used.")));
        }
    }
    void addEntry() override { KOVAtestForm.Calls.push_back("addEntry"); }
    void modifyEntry(uint32_t index) override {
        KOVAtestForm.Calls.push_back("modifyEntry(" + std::to_string(index) + ")");
    }
    void checkDelete(uint32_t index) override {
        KOVAtestForm.Calls.push_back("checkDelete(" + std::to_string(index) + ")");
        failWith(KOVAtestForm.DeleteRefusal);
    }
    void deleteEntry(uint32_t index) override {
        KOVAtestForm.Calls.push_back("deleteEntry(" + std::to_string(index) + ")");
    }
    void test() override { KOVAtestForm.Calls.push_back("test"); }
    COLstring returnUrl() override { return "dashboard.html?tabMode=0"; }
    bool editsOneEntry() const override { return KOVAtestForm.OneEntry; }
    std::optional<COLstring> entryName(uint32_t index) override {
        if (index >= KOVAtestForm.Entries.size()) {
            return std::nullopt;
        }
        return COLstring(KOVAtestForm.Entries[index].c_str());
    }

    static TEMrenderer* create() { return new KOVAtestFormRenderer; }

private:
    void failWith(const std::string& message) {
        if (!message.empty()) {
            addError(message.c_str());
        }
    }
    void check() {
        failWith(KOVAtestForm.CheckError);
        if (KOVAtestForm.CheckFields) {
            checkRequired("Name", postValue("Name"));
            checkPort("Host Port", postValue("Port"));
        }
    }
};

/// A web server that is not started, its documents directory a temporary one holding the form
/// page "form.html" (the fake form, drawing the template "form.tsl": "FORM").
class KOVAformFixture : public ::testing::Test {
protected:
    void SetUp() override {
        KOVAtestForm = KOVAtestFormScript();
        TEMrendererFactory::registerRenderer("KOVAtestFormRenderer", &KOVAtestFormRenderer::create);
        Server.documentsDirectory().setFileName(Docs.path().c_str());
        Docs.writeFile("form.html", "<?renderer=\"KOVAtestFormRenderer\" rendererInfo=\"form.tsl\"?>");
        Docs.writeFile("form.tsl", "<template>FORM</template>");
    }

    /// A new session holding the token; its id.
    uint64_t sessionWithToken() {
        const uint64_t id = Server.createSession();
        Server.setSessionValue(id, KOVAformToken::Name, Token.c_str());
        return id;
    }

    /// Renders the form page for the request: query values, POST values and the session.
    void request(const KOVAvalues& query, const KOVAvalues& post, uint64_t session = 0) {
        KOVAtestForm.Calls.clear();
        renderPage(Page, Response, Server, Docs.path() + "/form.html", query, post, session);
    }

    std::string body() const { return bodyOf(*Response); }
    bool redirected() const {
        return Response->status() == 302 && str(Response->header("Location")) == "dashboard.html?tabMode=0" &&
               body().empty();
    }
    bool formShown() const { return Response->status() == 200 && body() == "FORM"; }
    /// Whether the page shows NotOpenedText alone, as the form's message.
    bool notOpenedShown() const {
        return Response->status() == 200 &&
               body() == std::string("<div id=\"message\"><p class=\"message\">") +
                             KOVAformRenderer::NotOpenedText + "</p></div>";
    }
    std::string postedError() const { return str(Page->postValue("ErrorMessage")); }
    std::string sessionError() const { return str(Page->sessionValue("ErrorMessage")); }

    const std::string Token = "0123456789abcdef0123456789abcdef";
    TestTempDir Docs;
    TEMwebServer Server;
    std::unique_ptr<TEMpageHandler> Page;
    std::unique_ptr<HTPresponse> Response;
};
