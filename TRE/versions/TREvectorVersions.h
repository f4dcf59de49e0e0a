// TREvectorVersions.h - which children each version of the root sees in a versioned vector.
//
// Vector holds lists of storage indexes: the children a list's versions see, in position
// order. Version holds one entry per version of the root: the index in Vector of the list that
// version sees. Versions share a list until one of them writes (copy on write). A list may be
// used by no version and a stored child may be in no list until compaction removes them.
#pragma once

#include "COLrefVect.h"

#include <cstdint>

struct TREvectorVersions {
    /// The most stored children, and the most lists, that 16-bit indexes can tell apart.
    static constexpr uint32_t MaxEntries = 0x10000;

    COLrefVect<uint16_t> Version;
    COLrefVect<COLrefVect<uint16_t>> Vector;
};
