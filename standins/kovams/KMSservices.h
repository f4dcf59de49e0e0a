// KMSservices.h - KOVA MS's services in the platform's service database, as its programs see them.
//
// A Windows service name may hold blanks, a unit name may not: the unit is the service name
// with each blank turned into "-" ("KOVA MS Client" is "KOVA-MS-Client"); the display name stays
// the service name. Every operation answers with one of its outcomes; failures of the service
// database other than those are thrown as COLerror. The callers hold the service's command lock
// (PLTserviceCommandLock, for CommandSeconds) around each of them.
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
    /// service some process of which does not end even when killed stays installed, and that is
    /// thrown.
    static bool uninstall(const std::string& serviceName);

    /// Stops the service and waits until no process of it runs, as the service manager does
    /// (PLTstopServiceAndWait): a service that is starting or running is sent the stop control,
    /// one whose stop is pending already (asked by another program, or left so by one that gave
    /// up waiting) is waited for all the same; after StopSeconds every process of the service
    /// and the groups of their children are killed, and the wait goes on a few seconds more.
    /// Stopped only once none of them runs; NotStarted when none ran.
    static StopResult stop(const std::string& serviceName);

    /// When the service's stop is pending, waits for it to end as stop does; true once no
    /// process of the service is stopping (or it is not installed), false when one outlived even
    /// the kill.
    static bool waitForPendingStop(const std::string& serviceName);

    /// How long a stop waits before the service is killed.
    static const int StopSeconds = 30;
    /// How long a command waits for the one before it on the same service to end: the longest
    /// stop or start, and some.
    static const int CommandSeconds = 90;
};
