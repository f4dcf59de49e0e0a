// KMSnet.cpp - the `net` command of KOVA MS's commands: starting and stopping a service.
#include "KMSnet.h"

#include "COLerror.h"
#include "COLstring.h"
#include "KMSserviceStarter.h"
#include "KMSservices.h"
#include "KMStree.h"
#include "PIPasyncProcess.h"
#include "PLTerror.h"
#include "PLTservice.h"
#include "PLTserviceLock.h"
#include "PLTstateFiles.h"
#include "SDMservice.h"
#include "SDMserviceManager.h"

#include <cerrno>
#include <cstdio>

namespace {

const char* const InvalidName = "The service name is invalid.\n";

// Passes the bytes on to standard error.
class ErrorSink : public COLsink {
public:
    uint32_t write(const void* data, uint32_t count) override {
        std::fwrite(data, 1, count, stderr);
        return count;
    }
    void flush() override { std::fflush(stderr); }
};

} // namespace

int KMSnet::run(const std::vector<std::string>& arguments) {
    const bool starts = arguments.size() == 2 && arguments[0] == "start";
    if (starts || (arguments.size() == 2 && arguments[0] == "stop")) {
        const std::string& name = arguments[1];
        // One command at a time on a service: a stop left running by a program that was killed
        // ends before this one begins.
        const PLTserviceCommandLock lock(KMSservices::unitName(name), KMSservices::CommandSeconds);
        // A name that is no unit's, or a lock file that cannot be made, is left to the command,
        // which says what is wrong in its own words.
        if (!lock.held() && PLTlastError() == (PLT_ERRNO_BASE | EWOULDBLOCK)) {
            KMSsay("Another command on the " + name + " service did not end in time.\n");
            KMSsay("The " + name + " service could not be " + (starts ? "started" : "stopped") + ".\n");
            return 2;
        }
        return starts ? start(name) : stop(name);
    }
    KMSsay("The syntax of this command is:\n\nNET START \"<service>\" | NET STOP \"<service>\"\n");
    return 1;
}

int KMSnet::start(const std::string& name) {
    const std::string unit = KMSservices::unitName(name);
    {
        SDMserviceManager manager;
        if (!manager.doesServiceExist(unit.c_str())) {
            KMSsay(InvalidName);
            return 2;
        }
        // A service still on its way down is not started: it is started again once it is down.
        if (!KMSservices::waitForPendingStop(name)) {
            KMSsay("The " + name + " service could not be started.\n");
            return 2;
        }
        PLTserviceStatus status;
        const PLTserviceHandle service =
            PLTopenService(manager.handle(), unit.c_str(), PLT_SERVICE_QUERY_STATUS);
        const bool known = service != 0 && PLTqueryServiceStatus(service, status);
        PLTcloseServiceHandle(service);
        if (!known) {
            COLthrowSystemError("Trying to QUERY service status", __LINE__, __FILE__);
        }
        if (status.CurrentState != PLT_SERVICE_STOPPED) {
            KMSsay("The requested service has already been started.\n");
            return 2;
        }
    }
    KMSsay("The " + name + " service is starting.\n");
    if (!startUnit(unit)) {
        KMSsay("The " + name + " service could not be started.\n");
        return 2;
    }
    KMSsay("The " + name + " service was started successfully.\n");
    return 0;
}

bool KMSnet::startUnit(const std::string& unit) {
    const std::string root = PLTplatformRoot();
    if (root.empty()) {
        ErrorSink errors;
        PIPasyncProcess systemctl(nullptr, nullptr, &errors);
        COLvector<COLstring> arguments;
        arguments.push_back("start");
        arguments.push_back((unit + ".service").c_str());
        systemctl.setCommand("systemctl", arguments);
        return systemctl.run(0) == 0;
    }
    std::vector<std::string> command;
    std::vector<std::string> variables;
    SDMserviceManager manager;
    uint32_t seconds = 0;
    const PLTserviceHandle service = PLTopenService(manager.handle(), unit.c_str(), PLT_SERVICE_QUERY_CONFIG);
    const bool known = service != 0 && PLTqueryServiceCommand(service, command, variables) &&
                       PLTqueryServiceStartTimeout(service, seconds);
    PLTcloseServiceHandle(service);
    if (!known) {
        COLthrowSystemError("Trying to read the service's command", __LINE__, __FILE__);
    }
    return KMSserviceStarter::start(unit, command, variables, root + "/" + unit + ".out",
                                    seconds != 0 ? static_cast<int>(seconds) : StartSeconds);
}

int KMSnet::stop(const std::string& name) {
    switch (KMSservices::stop(name)) {
    case KMSservices::NotInstalled:
        KMSsay(InvalidName);
        return 2;
    case KMSservices::NotStarted:
        KMSsay("The " + name + " service is not started.\n");
        return 2;
    case KMSservices::Stopped:
        KMSsay("The " + name + " service was stopped successfully.\n");
        return 0;
    case KMSservices::NotStopped:
        break;
    }
    KMSsay("The " + name + " service could not be stopped.\n");
    return 2;
}
