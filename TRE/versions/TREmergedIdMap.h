// TREmergedIdMap.h - which object ids of one type name now mean which others.
//
// When the versions of another root are appended, a record known there under one id may be
// kept here under another: the map holds the old id and the id that replaced it.
#pragma once

#include "COLrefHashTable.h"

#include <cstdint>

class TREmergedIdMap : public COLrefHashTable<uint32_t, uint32_t> {
public:
    /// Empty, with 10 buckets.
    TREmergedIdMap();

    /// The id that the given one now means, following merges of merges to the last: the id
    /// itself when it was not merged. Throws COLerror (code 0x80000100) when the chain comes
    /// back to an id it has passed, which two merges that swap ids make.
    uint32_t remap(uint32_t objectId) const;
};
