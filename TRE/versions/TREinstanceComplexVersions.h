// TREinstanceComplexVersions.h - the types a record keeps per version.
//
// Versions holds one entry per version of the root: the index in Types of the type the record
// has in that version. Types holds every type the record has held, each once, base types
// before the types derived from them. The slots of a type are its base types' slots plus its
// own, which no other entry shares.
#pragma once

#include "COLrefVect.h"
#include "TREinstanceComplexTypeEntry.h"

#include <cstdint>

struct TREinstanceComplexVersions {
    /// The most entries of either list a 16-bit index can tell apart.
    static constexpr uint32_t MaxEntries = 0xFFFF;

    COLrefVect<uint16_t> Versions;
    COLrefVect<TREinstanceComplexTypeEntry> Types;
};
