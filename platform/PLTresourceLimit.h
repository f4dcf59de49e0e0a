// PLTresourceLimit.h - the limits of the process's resources that the system lets it raise itself.
#pragma once

#include <cstdint>

/// Raises the process's soft limit of open file descriptors to its hard limit and returns the
/// limit now in force; 0 with the last error set when it cannot be read. A limit that cannot be
/// raised stays as it was (its value is returned).
uint64_t PLTraiseDescriptorLimit();
/// Has the process's futexes (the waits of its locks and condition variables) hashed in the
/// system's table, not in a private one. Linux 6.17 and later give a process a private table
/// sized by the number of cores, whose few slots thousands of threads that wait with a timeout
/// keep contended. Call it before the process starts a thread. False with the last error set
/// when the system refuses (an older kernel has no private table: nothing to do).
bool PLTuseSystemFutexTable();
