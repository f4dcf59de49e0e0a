// KOVAformServiceTestSupport.h - the fixture of the suites that post forms over a service in a
// temporary installation tree: the service over the tree's Configuration.xml (loaded from a text,
// or the defaults with KOVA MS installed on its stand-ins), the web server on the tree's documents
// with a session that holds the form token, the requests of a form's page, and looks into what
// was saved.
#pragma once

#include "COLlocker.h"
#include "Configuration.h"
#include "FILfilePath.h"
#include "KOVAclientManager.h"
#include "KOVAformThreadsSupport.h"
#include "KOVAformToken.h"
#include "KOVAmsController.h"
#include "KOVApageRegistrars.h"
#include "KOVApageTextSupport.h"
#include "KOVAserverManager.h"
#include "KOVAservice.h"
#include "ReceiverConfiguration.h"
#include "TEMwebServer.h"
#include "TSLtemplateCache.h"
#include "TestFreePort.h"
#include "TestInstallationTree.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utime.h>
#include <vector>

/// A new service over Configuration.xml in the directory, written with the text and loaded.
inline std::unique_ptr<KOVAservice> loadedService(const TestExecutableDirectory& directory,
                                                  const std::string& configuration) {
    directory.write("Configuration.xml", configuration);
    std::unique_ptr<KOVAservice> service(new KOVAservice);
    COLlocker lock(KOVAconfigurationLock());
    service->configuration().setPath((directory / "Configuration.xml").c_str());
    service->configuration().load();
    return service;
}

/// A refusal by a form's checks: what it is, the fields it changes in a valid form, and the
/// messages the form comes back with.
struct FormCheckCase {
    const char* What;
    KOVAvalues Changes;
    std::string Messages;
};

class KOVAformServiceTest : public ::testing::Test {
protected:
    using Values = KOVAvalues;

    void SetUp() override { KOVAkeepPageRegistrars(); }
    /// The service's threads stop, KOVA MS is uninstalled when it was installed, and the service
    /// goes.
    void TearDown() override {
        if (Service) {
            stopThreads();
            if (KovaMsInstalled) {
                controller().uninstall();
            }
        }
        TSLtemplateCache::clear();
        Service.reset();
    }

    Configuration& configuration() { return Service->configuration(); }
    KOVAmsController& controller() { return Service->kovaMsController(); }

    /// The service over the configuration text, loaded from the tree's Configuration.xml.
    void loadService(const std::string& text) { Service = loadedService(Tree, text); }
    /// The service over a configuration with the defaults, to be saved as the tree's
    /// Configuration.xml.
    void defaultService() {
        Service.reset(new KOVAservice);
        COLlocker lock(KOVAconfigurationLock());
        configuration().setPath((Tree / "Configuration.xml").c_str());
        configuration().setDefaults();
    }
    void saveConfiguration() {
        COLlocker lock(KOVAconfigurationLock());
        configuration().save();
    }
    /// KOVA MS installed from the tree's stand-ins with new keys; uninstalled at the end.
    void installKovaMs() {
        KovaMsInstalled = true;
        controller().install((Tree / "jdk1.4").c_str(), false);
    }
    /// KOVA MS as a service start leaves it, over a configuration with the defaults: installed,
    /// its receiver on the port, its files written, the configuration saved, its services started.
    void startKovaMs(uint16_t port) {
        defaultService();
        installKovaMs();
        controller().setPort(port);
        controller().updateFiles();
        saveConfiguration();
        controller().start();
    }
    /// The calls of KOVA MS's programs since forgetCalls, one line each.
    std::string calls() const { return Tree.read("kovams-calls.log"); }
    void forgetCalls() { std::filesystem::remove(Tree / "kovams-calls.log"); }
    void stopThreads() {
        Service->clientManager().stopAll();
        Service->serverManager().stopAll();
    }

    /// The web server on the tree's documents, and a session that holds the form token.
    void openSession() {
        Web.documentsDirectory().setFileName((Tree / "web").c_str());
        Web.serverDocumentsDirectory().setFileName((Tree / "web/server").c_str());
        Session = Web.createSession();
        Web.setSessionValue(Session, KOVAformToken::Name, Token.c_str());
    }

    /// Starts the web server on a free loopback port, as the service would with its settings
    /// file, then opens the session (openSession); the port.
    uint16_t listenOnLoopback() {
        const std::string settings = Tree.write(
            "webTest.xml", "<TEMwebServerConfiguration DocumentsDirectory=\"web\" "
                           "ServerDocumentsDirectory=\"web/server\" ListenAddress=\"127.0.0.1\" Port=\"" +
                               std::to_string(freeLocalPort()) + "\"/>\n");
        const uint16_t port = Web.start(settings.c_str(), Tree.path().c_str());
        openSession();
        return port;
    }

    /// Requests the page (below web/) with the query and the posted values, with the session's
    /// cookie; the reply, kept in Last.
    FormReply requestPage(const std::string& page, const Values& query, const Values& post) {
        Last = requestForm(Web, Session, Tree / ("web/" + page), query, post);
        return Last;
    }
    /// A valid add or change on the client form: "New" on 127.0.0.1:2575, the built-in engine.
    static Values clientFields() {
        return {{"Name", "New"},
                {"PollTime", "20"},
                {"HostAddress", "127.0.0.1"},
                {"HostPort", "2575"},
                {"ConnectionTimeOut", "2000"},
                {"AckTimeOut", "2000"},
                {"RetryCount", "0"},
                {"UseQsdFile", "AckEngineNoQsd"},
                {"VerificationMode", "0"},
                {"VerificationQsdFile", ""}};
    }
    /// The values with the changes, which replace or add some.
    static Values with(Values values, const Values& changes) {
        for (const auto& change : changes) {
            values[change.first] = change.second;
        }
        return values;
    }
    /// The values that submit a form: the fields, the overrides replacing or adding some, "Submit"
    /// and the token.
    Values submitted(const Values& fields, const Values& overrides = {}) const {
        Values post = with(fields, overrides);
        post["Submit"] = "Save";
        post["FormToken"] = Token;
        return post;
    }
    /// Requests the page, the token added to any posted values unless withToken is false; the
    /// body, or "failed: " and the error the rendering threw.
    std::string renderPage(const std::string& page, const Values& query, const Values& post, bool withToken) {
        Values posted = post;
        if (!posted.empty() && withToken) {
            posted["FormToken"] = Token;
        }
        const FormReply reply = requestPage(page, query, posted);
        return reply.Status == 500 ? "failed: " + reply.Error : reply.Body;
    }
    /// Whether the reply sends the browser to ReturnUrl, with nothing else.
    bool redirected(const FormReply& reply) const {
        return reply.Status == 302 && reply.Location == ReturnUrl && reply.Body.empty();
    }
    bool redirected() const { return redirected(Last); }
    std::string postedError() const { return Last.PostedError; }
    /// Submits each case through submit (the query, the case's changes) as an add and as a change
    /// of the entry at the index: each must show the form again with the case's messages.
    void expectRefused(const std::vector<FormCheckCase>& cases, const std::string& index,
                       const std::function<void(const Values& query, const Values& changes)>& submit) {
        for (const FormCheckCase& test : cases) {
            SCOPED_TRACE(test.What);
            for (const char* action : {"Add", "Modify"}) {
                submit({{"Action", action}, {"Index", index}}, test.Changes);
                EXPECT_EQ(200, Last.Status) << action << ": " << Last.Error;
                EXPECT_EQ(test.Messages, postedError()) << action;
            }
        }
    }
    /// The message a form left in the session; "" without one.
    std::string sessionError() {
        const COLstring* value = Web.sessionValue(Session, "ErrorMessage");
        return value ? str(*value) : "";
    }

    /// The saved Configuration.xml.
    std::string saved() const { return Tree.read("Configuration.xml"); }
    /// The start tags of the saved file's elements of that name, in order.
    std::vector<std::string> savedTags(const std::string& element) const {
        return startTags(saved(), element);
    }
    /// The start tag of the saved file's first element of that name; "" without one.
    std::string savedTag(const std::string& element) const { return startTag(saved(), element); }
    /// Writes an HL7 message with the control id as the file (below the tree), made two seconds
    /// ago so that a delivery thread takes it at once; its path.
    std::string writeIncoming(const std::string& file, const std::string& controlId) {
        const std::string path = Tree.write(file, "MSH|^~\\&|SA|SF|RA|RF|20261215||ADT^A01|" + controlId +
                                                      "|P|2.4\rPID|1||12345\r");
        const time_t past = time(nullptr) - 2;
        const utimbuf times{past, past};
        utime(path.c_str(), &times);
        return path;
    }
    /// The receiver's routes in memory, "CpaName=Client" in order.
    std::string receiverRoutes() {
        COLlocker lock(KOVAconfigurationLock());
        ReceiverConfiguration& receiver = configuration().kovaMs().receiver();
        std::string text;
        for (uint32_t index = 0; index < receiver.countOfReceiverRoute(); ++index) {
            text += (text.empty() ? "" : " ") + str(receiver.receiverRoute(index).cpaName()) + "=" +
                    str(receiver.receiverRoute(index).client());
        }
        return text;
    }

    const std::string Token = "0123456789abcdef0123456789abcdef";
    /// Where the form sends the browser after a change.
    std::string ReturnUrl = "dashboard.html?tabMode=0";
    TestInstallationTree Tree;
    std::unique_ptr<KOVAservice> Service;
    TEMwebServer Web;
    uint64_t Session = 0;
    bool KovaMsInstalled = false;
    /// What the last request of a page answered.
    FormReply Last;
};
