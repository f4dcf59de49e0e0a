// TREobjectIdTable.h - the records of one type name in a root's registry, by object id.
//
// Holds the records registered under each id (not owned: a record removes itself before it
// dies) and the last id issued for the type name.
#pragma once

#include "COLrefHashTable.h"

#include <cstdint>

class TREinstanceComplex;

class TREobjectIdTable {
public:
    /// No records; the last id issued is 0.
    TREobjectIdTable();
    TREobjectIdTable(const TREobjectIdTable&) = delete;
    TREobjectIdTable& operator=(const TREobjectIdTable&) = delete;

    /// The record registered under the id, or null.
    TREinstanceComplex* find(uint32_t objectId) const;
    /// Registers the record under the id, replacing a record registered there before.
    void add(uint32_t objectId, TREinstanceComplex* pInstance);
    /// Removes the id's entry when it holds that very record; another record stays.
    void remove(uint32_t objectId, const TREinstanceComplex* pInstance);
    /// The number of registered records.
    uint32_t size() const;
    /// The highest id a record is registered under; 0 when none is.
    uint32_t highestObjectId() const;

    /// The last id issued for the type name; 0 before the first.
    uint32_t lastObjectId() const { return LastObjectId; }
    void setLastObjectId(uint32_t lastObjectId) { LastObjectId = lastObjectId; }

private:
    COLrefHashTable<uint32_t, TREinstanceComplex*> Instances;
    uint32_t LastObjectId = 0;
};
