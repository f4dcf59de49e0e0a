// TREinstanceComplexTypeEntry.h - one type a record has held, with the slots of its own members.
#pragma once

#include "COLrefVect.h"

#include <cstdint>

class TREtypeComplex;

struct TREinstanceComplexTypeEntry {
    /// The type; not owned.
    TREtypeComplex* pType = nullptr;
    /// The entry of the type's base type; 0 when it has none.
    uint16_t BaseTypeIndex = 0;
    /// For each own member of the type, in order, the index of its slot in the record.
    COLrefVect<uint16_t> ValueIndexes;
};
