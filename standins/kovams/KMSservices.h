// KMSservices.h - KOVA MS's services in the platform's service database, as its programs see them.
//
// A Windows service name may hold blanks, a unit name may not: the unit is the service name
// with each blank turned into "-" ("KOVA MS Client" is "KOVA-MS-Client"); the display name stays
// the service name. Every operation answers with one of its outcomes; failures of the service
// database other than those are thrown as COLerror.
#pragma once

#include <string>

class KMSservices {
public:
    /// How a stop ended.
    enum StopResult { NotInstalled, NotStarted, Stopped, NotStopped };

    /// The unit name of a service name.
    static std::string unitName(const std::string& serviceName);

    /// Installs the service as a demand-start unit that runs the command line; false when a
    /// service of that name exists already.
    static bool install(const std::string& serviceName, const std::string& commandLine);
    /// Stops the service (as stop does) and removes it; false when it is not installed. A
    /// service whose process does not end even when killed stays installed, and that is
    /// thrown.
    static bool uninstall(const std::string& serviceName);

    /// Stops the service and waits for its process to end, as the service manager does: a
    /// running service is sent the stop control (SDMservice::stop); one whose stop is pending
    /// already (stop-requested by another program, or left so by one that gave up waiting) is
    /// waited for all the same. After StopSeconds its process's group and the groups of its
    /// children are killed with SIGKILL, and the wait goes on a few seconds more. Stopped only
    /// once that process is gone; NotStarted for a service that is stopped or still starting.
    static StopResult stop(const std::string& serviceName);

    /// When the service's stop is pending, waits for it to end as stop does (the same time
    /// limit, then SIGKILL); true once the service is not stopping (or not installed), false
    /// when its process outlived even the kill.
    static bool waitForPendingStop(const std::string& serviceName);

    /// How long a stop waits before the service is killed.
    static const int StopSeconds = 30;
};
