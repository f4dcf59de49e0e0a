// KMSserviceWrapper.cpp - the service wrappers of KOVA MS: client.exe and tomcat.exe.
#include "KMSserviceWrapper.h"

#include "KMSservices.h"
#include "KMStree.h"
#include "PLTcommandLine.h"
#include "PLTerror.h"
#include "PLTserviceLock.h"

#include <cerrno>

namespace {

// The sender's configuration file (the word after "-params") or Tomcat's directory (the rest of
// the word that starts with "-Dcatalina.home="); empty when the arguments lack it.
std::string hostTarget(KMSserviceWrapper::Role role, const std::vector<std::string>& arguments) {
    const std::string home = "-Dcatalina.home=";
    for (size_t i = 2; i < arguments.size(); ++i) {
        if (role == KMSserviceWrapper::Sender && arguments[i] == "-params" && i + 1 < arguments.size()) {
            return arguments[i + 1];
        }
        if (role == KMSserviceWrapper::Receiver && arguments[i].compare(0, home.size(), home) == 0) {
            return arguments[i].substr(home.size());
        }
    }
    return std::string();
}

} // namespace

std::string KMSserviceWrapper::hostCommandLine(Role role, const std::string& target) {
    return PLTjoinCommandLine(
        {KMStree::path("kovams-tool"), "service", role == Sender ? "sender" : "receiver", target});
}

int KMSserviceWrapper::run(Role role, const std::vector<std::string>& arguments) {
    const bool installs = arguments.size() >= 2 && arguments[0] == "-install";
    if (!installs && !(arguments.size() == 2 && arguments[0] == "-uninstall")) {
        KMSsay("Usage: -install \"<service name>\" <arguments> | -uninstall \"<service name>\"\n");
        return 1;
    }
    // Never beside a start or stop of the same service that is still at work.
    const PLTserviceCommandLock lock(KMSservices::unitName(arguments[1]), KMSservices::CommandSeconds);
    // A name that is no unit's, or a lock file that cannot be made, is left to the service
    // database, whose error says what is wrong.
    if (!lock.held() && PLTlastError() == (PLT_ERRNO_BASE | EWOULDBLOCK)) {
        KMSsay("Another command on the service " + arguments[1] + " did not end in time.\n");
        return 1;
    }
    if (installs) {
        const std::string target = hostTarget(role, arguments);
        if (target.empty()) {
            KMSsay(role == Sender ? "Missing -params <configuration file>.\n"
                                  : "Missing -Dcatalina.home=.\n");
            return 1;
        }
        KMSsay(KMSservices::install(arguments[1], hostCommandLine(role, target))
                   ? "The service was successfully installed.\n"
                   : "The service is already installed.\n");
        return 0;
    }
    KMSsay(KMSservices::uninstall(arguments[1]) ? "The service was removed.\n"
                                                : "The service is not installed.\n");
    return 0;
}
