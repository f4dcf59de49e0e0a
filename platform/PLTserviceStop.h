// PLTserviceStop.h - stopping a service as a service manager does: the stop control, a wait until
// no process of the service runs, and a last resort.
//
//   PLTserviceStopResult result;
//   if (!PLTstopServiceAndWait("KOVA-MS-Client", 30, result)) { ... PLTlastError() ... }
//
// A service that is starting or running is sent the stop control (PLTcontrolService); one that is
// stopping already (asked by another program, or left so by one that gave up waiting) is waited
// for all the same. The wait ends once no process holds the service's lock (PLTserviceLock.h) and
// the process that reported for it has ended. When the time is up, the last resort stops every
// process of the service and the one that reported (SIGSTOP, so none starts another meanwhile),
// then kills with SIGKILL the process groups of their children and their own groups, as
// systemd's KillMode=mixed ends a unit's cgroup, and waits a few seconds more.
#pragma once

#include <cstdint>
#include <sys/types.h>

/// How a stop ended.
enum class PLTserviceStopResult {
    NotInstalled, ///< no such service, or a name that no unit can have
    NotStarted,   ///< no process of the service ran
    Stopped,      ///< it ran, and now none of its processes runs
    NotStopped,   ///< some process of it outlived even the last resort
};

/// How long the last resort waits for the killed processes to end.
const int PLTlastResortSeconds = 5;

/// Stops the service (its unit name) and waits up to seconds for it to end, then applies the last
/// resort. False with the last error set when the service database cannot be read or the control
/// cannot be sent; result is then NotStopped.
bool PLTstopServiceAndWait(const char* name, int seconds, PLTserviceStopResult& result);

/// The last resort alone: every process that holds the service's lock, and the process pid when
/// it still is the one that started at startTime (0: none), stopped and killed with their
/// children's groups. Waits up to PLTlastResortSeconds; true once none of them runs.
bool PLTkillServiceProcesses(const char* name, pid_t pid, uint64_t startTime);
