// KMSnet.h - the `net` command of KOVA MS's commands: starting and stopping a service.
//
//   net start "<name>"    no such service: "The service name is invalid." (exit 2); starting or
//                         running (any process of it): "The requested service has already been
//                         started." (exit 2);
//                         else the service is started and "The <name> service is starting." and
//                         "The <name> service was started successfully." follow (exit 0), or
//                         "The <name> service could not be started." (exit 2). A service whose
//                         stop is pending is first waited for, as net stop waits (KMSservices.h),
//                         and then started ("could not be started." when even the kill leaves
//                         its process running).
//   net stop "<name>"     "The <name> service was stopped successfully." (exit 0) once no
//                         process of it runs, a service still starting or one whose stop is
//                         pending included; "The <name> service is not started." (exit 2); "The
//                         <name> service could not be stopped." (exit 2) when even the kill
//                         leaves one of its processes running.
// Each holds the service's command lock to its end, so commands on one service run one after
// the other; one that waited KMSservices::CommandSeconds in vain says "Another command on the
// <name> service did not end in time." and that it could not start or stop it (exit 2).
// Under a platform root (KOVA_PLATFORM_ROOT) net starts the unit's command itself
// (KMSserviceStarter.h), its output appended to "<unit>.out" under the root, and waits as long as
// the unit's TimeoutStartSec says, else StartSeconds; otherwise it runs `systemctl start
// <unit>.service` and judges its exit code.
#pragma once

#include <string>
#include <vector>

class KMSnet {
public:
    /// Runs the command with its arguments (after the program's name); returns the exit code.
    static int run(const std::vector<std::string>& arguments);

    /// How long a start waits for a service whose unit sets no start time-out to report ready.
    static const int StartSeconds = 30;

private:
    static int start(const std::string& name);
    static int stop(const std::string& name);
    /// Starts the installed, stopped unit; true when it runs.
    static bool startUnit(const std::string& unit);
};
