// KMSserviceHost.cpp - the service that KOVA MS's sender or receiver runs as.
#include "KMSserviceHost.h"

#include "COLerror.h"
#include "COLostream.h"

#include <cstdlib>

// Runs the simulator as a child for as long as the service is up. Starting waits for the child's
// report, then the run phase sleeps on one event that both a stop request and the child's end
// signal. After waking, the child's state tells the two apart.
KMSserviceHost::KMSserviceHost(const std::string& serviceName, const std::string& role,
                               const std::string& target)
    : SDMserver(serviceName.c_str()), Role(role), Child(role, target, Wake) {
    setStop(&Wake);
}

void KMSserviceHost::onInit(bool) {
    // When this returns false, it has already gone through stopping the child, so nothing is left
    // to undo before the throw.
    if (!Child.startAndWaitForReady(ReadySeconds)) {
        throw COLerror(("The simulator of the " + Role + " did not report ready.").c_str(),
                       COL_ERROR_RESOURCE);
    }
}

void KMSserviceHost::onRun() {
    Wake.wait();
    // Checked before stopChild(), which itself makes the child end and would hide an exit nobody
    // asked for.
    if (Child.hasEnded()) {
        throw COLerror(("The simulator of the " + Role + " has ended.").c_str(), COL_ERROR_RESOURCE);
    }
    Child.stopChild();
}

int KMSserviceHost::run(const std::vector<std::string>& arguments) {
    if (arguments.size() != 2 || (arguments[0] != "sender" && arguments[0] != "receiver")) {
        COLcerr << "Usage: kovams-tool service sender <sender.xml> | service receiver <catalina home>"
                << newline << flush;
        return 1;
    }
    const char* name = std::getenv("KOVA_SERVICE_NAME");
    // An empty KOVA_SERVICE_NAME counts as unset; the role then picks the name.
    const std::string serviceName = name != nullptr && *name != 0 ? name
                                    : arguments[0] == "sender"    ? "KOVA-MS-Client"
                                                                  : "Jakarta-Tomcat";
    KMSserviceHost host(serviceName, arguments[0], arguments[1]);
    if (!host.runService()) {
        COLcerr << "Service Error: the service host runs only under the service manager." << newline << flush;
        return 1;
    }
    return 0;
}
