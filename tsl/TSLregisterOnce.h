// TSLregisterOnce.h - registers a group of types once per type registry, under its lock.
//
// The template language registers its element and function types lazily, on first use, from
// any thread. A registry built again (tests do that) needs them again, so "once" means once per
// registry generation (TREnamespace::generation).
//
//   static std::atomic<uint32_t> Registered{0};
//   TSLregisterOnce(Registered, [] { TSLfunctionType::sInitializeType(); });
#pragma once

#include <atomic>
#include <cstdint>

/// Runs registerTypes under the type registry's lock unless it already ran for the current
/// registry; done remembers for which (0: never). Errors of registerTypes pass on, and the
/// next call tries again.
void TSLregisterOnce(std::atomic<uint32_t>& done, void (*registerTypes)());
