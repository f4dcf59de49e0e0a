// TREnotBuilt.h - the error of object-model operations that this build does not carry out yet.
//
// Values per version and reference steps come in later steps; until then an
// operation that would need them fails loudly instead of doing something else.
#pragma once

#include <cstdint>

/// Throws COLerror "<what> are not built yet." (code 0x80000100) with the caller's line and file.
[[noreturn]] void TREthrowNotBuilt(const char* what, uint32_t line, const char* file);
