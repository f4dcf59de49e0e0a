// COLhashFunc.h - the hash functions of the hash tables and lookup lists.
#pragma once

#include "COLstring.h"

#include <cstdint>

/// 123432 for a string shorter than two bytes; otherwise the last, second-to-last, second and
/// first bytes, each taken as a signed byte, folded in that order as h = h * 256 + byte (modulo
/// 2^32). Only those four bytes count: strings that share them collide.
uint32_t COLhashFunc(const COLstring& key);
/// The same hash of a zero-terminated text.
uint32_t COLhashFunc(const char* key);
/// The low 32 bits exclusive-or the high 32 bits.
uint32_t COLhashFunc(uint64_t key);
uint32_t COLhashFunc(int64_t key);
