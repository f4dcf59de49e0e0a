// COLhashFunc.h - the hash functions of the hash tables.
//
// The string hash looks only at the first two and the last two bytes, so strings that share
// them collide; tables fold the value by their bucket count.
#pragma once

#include "COLstring.h"

#include <cstdint>

/// 123432 (0x1E228) for a string shorter than 2 bytes; otherwise, with each byte taken as a
/// signed 8-bit value and the arithmetic modulo 2^32, ((s[n-1] * 256 + s[n-2]) * 256 + s[1]) *
/// 256 + s[0]. So "ab" gives 0x62616261.
uint32_t COLhashFunc(const COLstring& key);
/// The same hash of a zero-terminated text.
uint32_t COLhashFunc(const char* key);
/// The low 32 bits exclusive-or the high 32 bits.
uint32_t COLhashFunc(uint64_t key);
/// The low 32 bits exclusive-or the high 32 bits.
uint32_t COLhashFunc(int64_t key);
