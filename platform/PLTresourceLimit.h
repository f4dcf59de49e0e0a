// PLTresourceLimit.h - the limits of the process's resources that the system lets it raise itself.
#pragma once

#include <cstdint>

/// Raises the process's soft limit of open file descriptors to its hard limit and returns the
/// limit now in force; 0 with the last error set when it cannot be read. A limit that cannot be
/// raised stays as it was (its value is returned).
uint64_t PLTraiseDescriptorLimit();
