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

/// The same lock through a descriptor the process inherited open on the file at path, as a
/// script that locked the file before it changed anything and then ran the program in its place
/// hands it on: the lock that descriptor already holds stays held without a gap, one that nobody
/// holds is taken. The descriptor becomes close-on-exec. False with the last error set:
/// PLT_ERRNO_BASE | EWOULDBLOCK when another holder has it, EBADF when the descriptor is not
/// open, EINVAL when it is open on another file.
bool PLTadoptInstanceLock(const char* path, int descriptor);
