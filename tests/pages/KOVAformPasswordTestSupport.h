// KOVAformPasswordTestSupport.h - what the suites of the key store and password forms share: a
// service in a temporary installation tree with KOVA MS installed and running on its stand-ins,
// a session with the form token, one request of a form page through the page handler, and looks
// into the saved Configuration.xml, KOVA MS's files and the stand-ins' call log.
#pragma once

#include "COLerror.h"
#include "COLlocker.h"
#include "Configuration.h"
#include "FILfilePath.h"
#include "HTPresponse.h"
#include "KOVAformThreadsSupport.h"
#include "KOVAformToken.h"
#include "KOVAmsController.h"
#include "KOVApageRegistrars.h"
#include "KOVApageTextSupport.h"
#include "KOVAservice.h"
#include "TEMpageHandler.h"
#include "TEMwebServer.h"
#include "TSLtemplateCache.h"
#include "TestInstallationTree.h"
#include "TestKovaMsPasswordFile.h"
#include "TestLoopback.h"
#include "TestPlatformRoot.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kovaformpassword {

using Values = std::map<std::string, std::string>;

/// KOVA MS's password after the installation.
const char* const InitialPassword = "tqRWa908";

using Reply = FormReply;

/// The value of the attribute in the first start tag of element in text; "(none)" without it.
inline std::string attribute(const std::string& text, const std::string& element, const std::string& name) {
    const size_t tag = text.find("<" + element + " ");
    if (tag == std::string::npos) {
        return "(none)";
    }
    const std::string start = text.substr(tag, text.find('>', tag) - tag);
    const std::string key = " " + name + "=\"";
    const size_t at = start.find(key);
    if (at == std::string::npos) {
        return "(none)";
    }
    const size_t value = at + key.size();
    return start.substr(value, start.find('"', value) - value);
}

class KOVAformPasswordTest : public ::testing::Test {
protected:
    /// The service over a configuration with the defaults, KOVA MS installed with a new
    /// password proof, its receiver on a free port, its files written and its services started,
    /// as a running service has them; the call log starts empty.
    void SetUp() override {
        KOVAkeepPageRegistrars();
        Service.reset(new KOVAservice);
        {
            COLlocker lock(KOVAconfigurationLock());
            configuration().setPath((Tree / "Configuration.xml").c_str());
            configuration().setDefaults();
        }
        controller().install((Tree / "jdk1.4").c_str(), false);
        controller().setPort(freeLocalPort());
        {
            COLlocker lock(KOVAconfigurationLock());
            configuration().save();
        }
        controller().updateFiles();
        controller().start();
        std::filesystem::remove(Tree / "kovams-calls.log");
        Web.documentsDirectory().setFileName((Tree / "web").c_str());
        Session = Web.createSession();
        Web.setSessionValue(Session, KOVAformToken::Name, Token.c_str());
    }
    void TearDown() override {
        controller().uninstall();
        TSLtemplateCache::clear();
        Service.reset();
    }

    Configuration& configuration() { return Service->configuration(); }
    KOVAmsController& controller() { return Service->kovaMsController(); }

    /// Requests the page (below web/) with the query and the posted values, with the session's
    /// cookie. Every password posted is kept, and no answer may hold one of them.
    Reply request(const std::string& page, const Values& query, const Values& post) {
        for (const auto& value : post) {
            if (value.first.find("Password") != std::string::npos && value.second.size() >= 6) {
                Passwords.push_back(value.second);
            }
        }
        Reply reply = requestForm(Web, Session, Tree / ("web/" + page), query, post);
        PostedError = reply.PostedError;
        for (const std::string& password : Passwords) {
            EXPECT_FALSE(contains(reply.Body + reply.Error, password)) << "a page shows a posted password";
        }
        return reply;
    }
    /// Submits the change (Action "Modify", Index 1) with the fields, the token and "Submit".
    Reply submit(const std::string& page, const Values& fields) {
        Values post = fields;
        post["Submit"] = "Save";
        post["FormToken"] = Token;
        return request(page, {{"Action", "Modify"}, {"Index", "1"}}, post);
    }
    static bool redirected(const Reply& reply) {
        return reply.Status == 302 && reply.Location == "kovams.html?tabMode=3" && reply.Body.empty();
    }

    /// The saved Configuration.xml.
    std::string saved() const { return Tree.read("Configuration.xml"); }
    /// The calls of KOVA MS's programs since the set-up, one line each.
    std::string calls() const { return Tree.read("kovams-calls.log"); }
    /// Whether the calls stopped KOVA MS and then started it again, both services.
    bool restarted() const {
        const std::string log = calls();
        const size_t stop = log.find("net\tstop\tKOVA MS Client\n");
        const size_t stopped = log.find("net\tstop\tJakarta Tomcat\n");
        const size_t start = log.find("net\tstart\tKOVA MS Client\n");
        const size_t started = log.find("net\tstart\tJakarta Tomcat\n");
        return stop != std::string::npos && stop < stopped && stopped != std::string::npos &&
               stopped < start && start != std::string::npos && start < started &&
               started != std::string::npos;
    }
    /// The password file deciphered with password by KOVA MS's tool; "<failed>" when it refuses.
    std::string passwordFile(const std::string& password) const {
        return kovaMsDecrypted(Tree.path(), "common/passwords", password);
    }
    /// passwords.xml as KOVA MS keeps it, with that key-store password.
    static std::string passwordsWith(const std::string& keyStorePassword) {
        return "<?xml version=\"1.0\"?>\n\n<passwordFile>\n\t<keyStorePassword>" + keyStorePassword +
               "</keyStorePassword>\n\t<trustStorePassword>mossfern</trustStorePassword>\n</passwordFile>\n";
    }

    const std::string Token = "00112233445566778899aabbccddeeff";
    TestPlatformRoot Platform;
    TestInstallationTree Tree;
    std::unique_ptr<KOVAservice> Service;
    TEMwebServer Web;
    uint64_t Session = 0;
    /// The posted "ErrorMessage" after the last request that drew the form.
    std::string PostedError;
    /// Every password posted so far (of 6 bytes or more, so that it is not common text).
    std::vector<std::string> Passwords;
};

} // namespace kovaformpassword
