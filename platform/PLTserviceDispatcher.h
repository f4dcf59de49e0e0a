// PLTserviceDispatcher.h - the service side of the service manager: dispatcher, controls, status.
//
// A process is "started by the service manager" when the environment variable KOVA_SERVICE_NAME
// names one of the services of its dispatcher table (the unit written by PLTcreateService sets
// it). The dispatcher then runs that service's main function on a new thread, while the calling
// thread takes the control signals with sigwait and calls the service's control handler with
// them: SIGTERM is the stop control (1), SIGHUP the interrogate control (4). The calling thread
// must keep SIGTERM and SIGHUP blocked, as every thread does (PLTsignals.h).
//
// The service reports its state with PLTsetServiceStatus. Each report is recorded in the
// service's state file and status log (PLTrecordServiceState, PLTservice.h); under systemd
// (NOTIFY_SOCKET set) it is also sent to the service manager: "READY=1" for running,
// "STOPPING=1" for stop pending, and for stopped with a non-zero Win32 exit code
//   STATUS=Service stopped with error <win32 exit code> (service-specific error <code>)
//   ERRNO=<win32 exit code>
// A socket that nobody listens on any more (the manager that started the service has gone) is
// not told, and that is no failure.
#pragma once

#include "PLTservice.h"

#include <cstdint>

/// A service's main function, called on the dispatcher's service thread with the service's name
/// as its one argument. It must not throw.
using PLTserviceMainFunction = void (*)(uint32_t argc, char** argv);

/// A service's control handler, called on the dispatcher's thread. It must not throw.
using PLTserviceControlHandler = void (*)(uint32_t control);

/// One service that the process can run; a table ends with an entry whose name is null.
struct PLTserviceTableEntry {
    const char* ServiceName;
    PLTserviceMainFunction ServiceProc;
};

/// The handle through which a service reports its status; 0 is none.
using PLTserviceStatusHandle = uint32_t;

/// Runs the service of the table that KOVA_SERVICE_NAME names and returns true once its main
/// function has returned, even when a stop was reported long before: the service's shutdown is
/// never cut off. Controls that arrive before the service has registered its handler and made its
/// first status report wait for that; controls that arrive after it reported the stopped state
/// are dropped.
/// The process first joins the service (PLTjoinService, PLTserviceLock.h): it fails with its error,
/// PLT_ERRNO_BASE | EWOULDBLOCK, while another process of the service runs.
/// Fails with 1063 when KOVA_SERVICE_NAME is unset or names none of the table's services;
/// with 1066 (after the main function has returned) when the service's last report was
/// stopped with a non-zero Win32 exit code, so a failed start ends the process with a non-zero
/// exit code; with PLT_ERRNO_BASE | EBUSY when a dispatcher already runs; and with the errno
/// value when the service thread cannot be started. Leaves SIGTERM and SIGHUP blocked.
bool PLTstartServiceCtrlDispatcher(const PLTserviceTableEntry* table);

/// Registers the control handler of the service that the dispatcher runs and returns the status
/// handle, valid until the dispatcher returns. Fails with 1063 when no dispatcher runs and with
/// 1060 when name is not the service it runs.
PLTserviceStatusHandle PLTregisterServiceCtrlHandler(const char* name, PLTserviceControlHandler handler);

/// Reports the service's status: records it, and tells systemd as the header describes. Fails
/// with PLT_ERRNO_BASE | EBADF for a handle that is not the running service's, with the errors
/// of PLTrecordServiceState, and with the socket's error when systemd cannot be told.
bool PLTsetServiceStatus(PLTserviceStatusHandle handle, const PLTserviceStatus* status);
