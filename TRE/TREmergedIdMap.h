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
};
