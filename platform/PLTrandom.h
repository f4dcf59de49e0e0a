// PLTrandom.h - random bytes from the kernel, for key material and session ids.
#pragma once

#include <cstddef>

/// Fills count bytes at buffer from getrandom(2), waiting for the kernel's pool once at boot;
/// false when the kernel gives none.
bool PLTrandomBytes(void* buffer, size_t count);
