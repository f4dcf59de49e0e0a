// PLTserviceLock.h - a service's processes known by what they hold; one command at a time on a
// service.
//
// Every process of a service holds one open file description of "<name>.lock" in the state
// directory (/run/kova, or the platform root) with an exclusive flock on it: the service's first
// process takes it (PLTjoinService, which the service dispatcher calls, and a program's main may
// call earlier) and every child it starts through PLTprocess inherits it as descriptor 3. The
// kernel lets the lock go only once the last of them has ended, however each ended. So whether a
// service still has processes never hangs on its state file, which anyone may damage or delete:
// the lock is to this layer what a unit's cgroup is to systemd.
//
// A command on a service (a start, a stop, a removal) holds "<name>.command.lock" for its whole
// run (PLTserviceCommandLock), so the commands on one service run one at a time: a stop left
// running by a program that was killed ends before a new start begins. Neither lock file is ever
// removed: a file replaced under its holders would let a second holder in.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

/// Makes the calling process the first process of the service: opens (making when missing) the
/// service's lock file and takes its exclusive lock, kept for the rest of the process. A holder
/// that only looks (PLTserviceHasProcesses) is waited for up to a second. True at once when the
/// process holds that lock already. False with the last error set: PLT_ERRNO_BASE | EWOULDBLOCK
/// when another process of the service holds it, PLT_ERRNO_BASE | EINVAL for a name that is no
/// unit name, the open's error when the file cannot be made.
bool PLTjoinService(const char* name);

/// The descriptor (close-on-exec) on the lock of the service the process joined last, -1 when it
/// joined none: PLTprocess hands it to every child as descriptor 3.
int PLTserviceLockDescriptor();

/// The descriptor number on which a child started through PLTprocess holds its parent's service
/// lock.
const int PLTinheritedServiceLockDescriptor = 3;

/// Whether any process of the service runs: whether some process holds its lock. The look takes
/// a shared lock for an instant, which is why a joining process retries.
bool PLTserviceHasProcesses(const std::string& name);

/// The processes that hold the service's lock open, read from /proc; empty when none does or the
/// file is missing.
std::vector<pid_t> PLTserviceProcesses(const std::string& name);

/// Of the processes, those whose parent is not one of them: the service's main processes, which
/// a stop control reaches.
std::vector<pid_t> PLTmainProcesses(const std::vector<pid_t>& processes);

/// Holds the service's command lock for the object's life.
class PLTserviceCommandLock {
public:
    /// Waits up to seconds for the lock of the service's commands. See held().
    PLTserviceCommandLock(const std::string& name, int seconds);
    /// Releases the lock.
    ~PLTserviceCommandLock();
    PLTserviceCommandLock(const PLTserviceCommandLock&) = delete;
    PLTserviceCommandLock& operator=(const PLTserviceCommandLock&) = delete;

    /// False, with the last error set, when the lock was not had: PLT_ERRNO_BASE | EWOULDBLOCK
    /// when another command held it the whole time, the open's error when the file cannot be
    /// made.
    bool held() const { return Descriptor >= 0; }

private:
    int Descriptor = -1;
};
