// COLrandom.h - small random numbers from the runtime's generator.
//
// Not for key material or anything an outsider must not guess: the sequence follows from a seed
// of the current second.
#pragma once

#include <cstdint>

/// Seeds the runtime's random generator with the current time in seconds.
void COLrandomize();

/// The runtime's next random number modulo Max: a value from 0 to Max - 1. Failed preconditions
/// "Max > 0" and "Max < 0x7fff".
uint32_t COLrandom(uint32_t Max);
