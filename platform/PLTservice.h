// PLTservice.h - the service database: services as systemd units, their run states, their control.
//
// A service is recorded as the systemd unit file "<name>.service" in /etc/systemd/system (or
// "systemd/system" below the platform root, see PLTstateFiles.h):
//   [Unit]
//   Description=<description>            (once one is set)
//   X-DisplayName=<display name>
//   X-StartType=auto | demand | disabled
//   Requires=<dependency>.service ...    (with After= the same, when there are dependencies)
//   [Service]
//   Type=notify
//   ExecStart=<the command line, by systemd's quoting rules>
//   Environment=KOVA_SERVICE_NAME=<name>
//   KillMode=mixed
//   TimeoutStopSec=300
//   TimeoutStartSec=<seconds>            (once one is set)
//   LimitNOFILE=<limit>                  (once one is set)
//   [Install]
//   WantedBy=multi-user.target
// Automatic start also makes the link multi-user.target.wants/<name>.service beside it, as
// `systemctl enable` does; so on a real host `systemctl daemon-reload; systemctl start <name>`
// runs what was installed. Values are escaped as PLTserviceUnit.h says; a value with a control
// byte is refused (PLT_ERRNO_BASE | EINVAL), and so is a service or dependency name that is not
// made of letters, digits, "_", ".", ":" and "-" (or starts with ".").
//
// A running service records its state in "<name>.state" in /run/kova (or the platform root
// itself): one line "state pid starttime win32exit specificexit", where starttime is the
// process's start time from /proc/<pid>/stat, so a pid that the system has since given to
// another process is not taken for the service. Each record is also appended to
// "<name>.status.log". The service is in the recorded state while that process lives; once it is
// gone, the service is stopped. A process records only while the file names it, names a process
// that is gone or has recorded that it stopped, or is missing: so a process left over from an
// earlier installation never writes over the state of a newer one. Writers take an flock on
// "<name>.state.lock" beside the file around the check and the write.
//
// Handles of the manager and of services are opaque ids, never reused. Every call that fails
// sets the calling thread's last error: 1060 for a service that is not installed, 1062 for a
// control sent to a service that does not run, 1073 when creating a service that exists, 5 for
// an operation the handle was not opened for or a database the process may not change.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

/// A manager or service handle; 0 is none.
using PLTserviceHandle = uint32_t;

/// Access rights.
enum : uint32_t {
    PLT_SC_MANAGER_CONNECT = 0x0001,
    PLT_SC_MANAGER_CREATE_SERVICE = 0x0002,
    PLT_SC_MANAGER_ALL_ACCESS = 0xF003F,
    PLT_SERVICE_QUERY_CONFIG = 0x0001,
    PLT_SERVICE_CHANGE_CONFIG = 0x0002,
    PLT_SERVICE_QUERY_STATUS = 0x0004,
    PLT_SERVICE_STOP = 0x0020,
    PLT_SERVICE_INTERROGATE = 0x0080,
    PLT_SERVICE_DELETE = 0x10000,
    PLT_SERVICE_ALL_ACCESS = 0xF01FF,
};

/// Start types, and the value that leaves the start type as it is.
enum : uint32_t {
    PLT_SERVICE_AUTO_START = 2,
    PLT_SERVICE_DEMAND_START = 3,
    PLT_SERVICE_DISABLED = 4,
    PLT_SERVICE_NO_CHANGE = 0xFFFFFFFF,
};

/// Service states.
enum : uint32_t {
    PLT_SERVICE_STOPPED = 1,
    PLT_SERVICE_START_PENDING = 2,
    PLT_SERVICE_STOP_PENDING = 3,
    PLT_SERVICE_RUNNING = 4,
};

/// Controls.
enum : uint32_t {
    PLT_SERVICE_CONTROL_STOP = 1,
    PLT_SERVICE_CONTROL_INTERROGATE = 4,
};

/// A service's status, field by field as the service reports it.
struct PLTserviceStatus {
    uint32_t ServiceType = 0x10; ///< a service in its own process
    uint32_t CurrentState = PLT_SERVICE_STOPPED;
    uint32_t ControlsAccepted = 0; ///< 1 (stop) while the service is starting or running
    uint32_t Win32ExitCode = 0;
    uint32_t ServiceSpecificExitCode = 0;
    uint32_t CheckPoint = 0;
    uint32_t WaitHint = 0;
};

/// Opens the service database. Rights beyond connecting and reading (creating a service) need
/// the unit directory to be writable; without that the call fails with 5. Below the platform
/// root the directory is made when missing.
PLTserviceHandle PLTopenServiceManager(uint32_t access);

/// Opens the installed service of that name (1060 when there is none). Rights to change or
/// delete it need the unit directory to be writable (5).
PLTserviceHandle PLTopenService(PLTserviceHandle manager, const char* name, uint32_t access);

/// Installs a service: writes its unit (1073 when it exists) and, for automatic start, its
/// wants link. displayName null means the name; dependencies is null or a list of names, each
/// ended by a NUL, with one more NUL at the end. The manager needs the right to create.
PLTserviceHandle PLTcreateService(PLTserviceHandle manager, const char* name, const char* displayName,
                                  uint32_t access, uint32_t startType, const char* commandLine,
                                  const char* dependencies);

/// Releases a manager or service handle.
bool PLTcloseServiceHandle(PLTserviceHandle handle);

/// A manager or service handle released with the object (none when it is 0).
class PLTownedServiceHandle {
public:
    explicit PLTownedServiceHandle(PLTserviceHandle handle) : Value(handle) {}
    ~PLTownedServiceHandle() {
        if (Value != 0) {
            PLTcloseServiceHandle(Value);
        }
    }
    PLTownedServiceHandle(const PLTownedServiceHandle&) = delete;
    PLTownedServiceHandle& operator=(const PLTownedServiceHandle&) = delete;
    PLTserviceHandle get() const { return Value; }

private:
    PLTserviceHandle Value;
};

/// Changes what is given and leaves the rest: startType PLT_SERVICE_NO_CHANGE and null texts
/// change nothing. dependencies as for PLTcreateService; an empty list (one NUL) removes them.
bool PLTchangeServiceConfig(PLTserviceHandle service, uint32_t startType, const char* commandLine,
                            const char* dependencies, const char* displayName);

/// Sets the most file descriptors the service's process may open (systemd's LimitNOFILE, soft
/// and hard limit alike).
bool PLTsetServiceDescriptorLimit(PLTserviceHandle service, uint32_t limit);

/// Sets how long the service manager waits for the service to report running before it counts
/// the start as failed and ends its processes (systemd's TimeoutStartSec).
bool PLTsetServiceStartTimeout(PLTserviceHandle service, uint32_t seconds);

/// Has the service manager start the service again the seconds after its process failed (ended
/// with an error or was killed): systemd's Restart=on-failure and RestartSec.
bool PLTsetServiceRestartOnFailure(PLTserviceHandle service, uint32_t seconds);

/// The description record of PLTchangeServiceConfig2.
struct PLTserviceDescription {
    char* Description; ///< null: no change; empty: no description
};

/// Changes the service's description. infoLevel must be 1 (the description) and info point to
/// a PLTserviceDescription. Returns non-zero on success. This is also what the system library
/// "advapi32.dll" exports as ChangeServiceConfig2A (see PLTlibrary.h).
int PLTchangeServiceConfig2(PLTserviceHandle service, uint32_t infoLevel, void* info);

/// The signature of ChangeServiceConfig2A.
using PLTchangeServiceConfig2Function = int (*)(PLTserviceHandle, uint32_t, void*);

/// The service's status: its recorded state while the recording process lives, else stopped.
bool PLTqueryServiceStatus(PLTserviceHandle service, PLTserviceStatus& status);

/// The status, as PLTqueryServiceStatus gives it, and the process that runs the service: its id
/// and start time (as PLTprocessStartTime reads them), both 0 while the service is stopped.
bool PLTqueryServiceProcess(PLTserviceHandle service, PLTserviceStatus& status, pid_t& processId,
                            uint64_t& startTime);

/// What the service manager runs for the service: the words of its ExecStart= (the program and
/// its arguments) and the "NAME=value" entries of its Environment=. Needs the right to query the
/// configuration; 1060 when the service is not installed, PLT_ERRNO_BASE | EBADMSG when its
/// unit has no ExecStart= that can be read.
bool PLTqueryServiceCommand(PLTserviceHandle service, std::vector<std::string>& arguments,
                            std::vector<std::string>& environment);

/// The start time-out that PLTsetServiceStartTimeout set, in seconds; 0 when the unit sets none
/// or one that is not a whole number of seconds above 0 (the service manager's default then
/// holds). Needs the right to query the configuration; 1060 when the service is not installed.
bool PLTqueryServiceStartTimeout(PLTserviceHandle service, uint32_t& seconds);

/// Sends a control and returns the status as it was. Stop sends SIGTERM to the service's
/// process and returns at once; interrogate only reports. Both fail with 1062 when the service
/// is stopped.
bool PLTcontrolService(PLTserviceHandle service, uint32_t control, PLTserviceStatus& status);

/// Removes the service's unit and its wants link. A running service runs on.
bool PLTdeleteService(PLTserviceHandle service);

/// Records, for the calling process, the service's state and exit codes in its state file and
/// status log (as the service itself reports them). When the state file names another live
/// process that has not recorded that it stopped, nothing is written and the call still returns
/// true: the service has passed to that process, and the report of this one, which is on its way
/// out, must not fail its shutdown. False with the last error set when the file, its log or its
/// lock file cannot be written.
bool PLTrecordServiceState(const char* name, uint32_t state, uint32_t win32ExitCode,
                           uint32_t serviceSpecificExitCode);

/// The start time of the process pid (field 22 of /proc/<pid>/stat, in clock ticks since boot).
/// False (last error 2) when no such process lives; a zombie counts as gone.
bool PLTprocessStartTime(pid_t pid, uint64_t& startTime);

/// The parent of the process pid, as /proc/<pid>/stat gives it (a zombie's too). False (last
/// error 2) when no such process is there.
bool PLTprocessParent(pid_t pid, pid_t& parent);

/// Whether the process pid lives and is the one that started at startTime, not a later process
/// that the system has given the same id.
bool PLTprocessLives(pid_t pid, uint64_t startTime);
