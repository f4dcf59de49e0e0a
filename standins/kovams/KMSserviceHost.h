// KMSserviceHost.h - the service that KOVA MS's sender or receiver runs as.
//
//   kovams-tool service sender <sender.xml>
//   kovams-tool service receiver <catalina home>
// A service host (SDMserver) named by KOVA_SERVICE_NAME, as its unit sets it (without it, the
// unit name of the role's service). Its start runs the simulator as a child and waits for it to
// report that it is ready, so the service counts as running (READY=1 to the service manager)
// only once the simulator runs; its stop ends the child. A child that ends on its own ends the
// service with an error.
#pragma once

#include "KMSsimulatorProcess.h"
#include "MTevent.h"
#include "SDMserver.h"

#include <string>

class KMSserviceHost : public SDMserver {
public:
    KMSserviceHost(const std::string& serviceName, const std::string& role, const std::string& target);

    /// Starts the simulator and waits up to ReadySeconds for it; throws when it does not report.
    void onInit(bool asService) override;
    /// Waits for the stop or the child's end; stops the child, or throws when it ended by itself.
    void onRun() override;

    /// Runs the host for the arguments after "service"; returns the exit code.
    static int run(const std::vector<std::string>& arguments);

    /// How long the start waits for the simulator.
    static const int ReadySeconds = 25;

private:
    std::string Role;
    MTevent Wake; ///< signalled by the stop and by the child's end; declared before the child
    KMSsimulatorProcess Child;
};
