// PLTinstanceLock.h - one running program per directory: an exclusive lock on a file held until exit.
//
//   if (!PLTlockInstance("/opt/kova/kova.lock")) { ... PLTlastError() == PLT_ERRNO_BASE | EWOULDBLOCK ... }
//
// The lock is flock(2) on a file made when missing (mode 0644, empty): the system drops it when
// the process ends however it ends, so a crash never leaves a stale lock behind. The descriptor is
// close-on-exec, so a child process never holds the lock on after its parent.
#pragma once

/// Takes the exclusive lock on the file at path without waiting and keeps it for the rest of the
/// process. False with the last error set: PLT_ERRNO_BASE | EWOULDBLOCK when another process
/// holds it, the open's error when the file cannot be made or opened.
bool PLTlockInstance(const char* path);
