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
    /// Stops the service (as stop does) and removes it; false when it is not installed.
    static bool uninstall(const std::string& serviceName);

    /// Sends the service the stop control (SDMservice::stop) and waits up to StopSeconds for it
    /// to end; then kills its process with SIGKILL and waits a little more.
    static StopResult stop(const std::string& serviceName);

    /// How long a stop waits before the service is killed.
    static const int StopSeconds = 30;
};
