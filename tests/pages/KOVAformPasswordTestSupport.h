// KOVAformPasswordTestSupport.h - what the suites of the key store and password forms share: a
// service in a temporary installation tree with KOVA MS installed and running on its stand-ins,
// a session with the form token, one request of a form page through the page handler, and looks
// into the saved Configuration.xml, KOVA MS's files and the stand-ins' call log.
#pragma once

#include "KOVAformServiceTestSupport.h"
#include "TestKovaMsPasswordFile.h"
#include "TestLoopback.h"
#include "TestPlatformRoot.h"

#include <string>
#include <vector>

namespace kovaformpassword {

using Values = KOVAvalues;

/// KOVA MS's password after the installation.
const char* const InitialPassword = "tqRWa908";

using Reply = FormReply;

/// The value of the attribute in the first start tag of element in text; "(none)" without it.
inline std::string attribute(const std::string& text, const std::string& element, const std::string& name) {
    return ::attribute(startTag(text, element), name);
}

class KOVAformPasswordTest : public KOVAformServiceTest {
protected:
    /// The service over a configuration with the defaults, KOVA MS installed with a new
    /// password proof, its receiver on a free port, its files written and its services started,
    /// as a running service has them; the call log starts empty.
    void SetUp() override {
        KOVAformServiceTest::SetUp();
        ReturnUrl = "kovams.html?tabMode=3";
        startKovaMs(freeLocalPort());
        forgetCalls();
        openSession();
    }

    /// Requests the page (below web/) with the query and the posted values, with the session's
    /// cookie. Every password posted is kept, and no answer may hold one of them.
    Reply request(const std::string& page, const Values& query, const Values& post) {
        for (const auto& value : post) {
            if (value.first.find("Password") != std::string::npos && value.second.size() >= 6) {
                Passwords.push_back(value.second);
            }
        }
        const Reply reply = requestPage(page, query, post);
        for (const std::string& password : Passwords) {
            EXPECT_FALSE(contains(reply.Body + reply.Error, password)) << "a page shows a posted password";
        }
        return reply;
    }
    /// Submits the change (Action "Modify", Index 1) with the fields, the token and "Submit".
    Reply submit(const std::string& page, const Values& fields) {
        return request(page, {{"Action", "Modify"}, {"Index", "1"}}, submitted(fields));
    }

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

    TestPlatformRoot Platform;
    /// Every password posted so far (of 6 bytes or more, so that it is not common text).
    std::vector<std::string> Passwords;
};

} // namespace kovaformpassword
