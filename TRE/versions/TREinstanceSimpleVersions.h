// TREinstanceSimpleVersions.h - the values a simple instance keeps for single versions.
//
// Versions holds one entry per version of the root, in version order: the index of the
// version's value in Values, or NoValue when the version reads the instance's default value.
// Several versions may hold one index: they share that value until one of them is written.
#pragma once

#include "COLrefVect.h"
#include "TREvariant.h"

#include <cstdint>

struct TREinstanceSimpleVersions {
    /// The entry of a version that reads the default value.
    static constexpr uint16_t NoValue = 0xFFFF;
    /// The most values a table holds: a larger index would collide with NoValue.
    static constexpr uint32_t MaxValues = 0xFFFF;

    COLrefVect<uint16_t> Versions;
    COLrefVect<TREvariant> Values;
};
