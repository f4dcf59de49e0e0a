// TREobjectIdTable.cpp - the records of one type name in a root's registry, by object id.
#include "TREobjectIdTable.h"

// Wraps a hash table from object id to record pointer. The last issued id is kept apart from the
// entries: add leaves it alone, and the root raises it from highestObjectId.
TREobjectIdTable::TREobjectIdTable() : Instances(10) {}

TREinstanceComplex* TREobjectIdTable::find(uint32_t objectId) const {
    TREinstanceComplex* const* ppInstance = Instances.findValue(objectId);
    return ppInstance ? *ppInstance : nullptr;
}

void TREobjectIdTable::add(uint32_t objectId, TREinstanceComplex* pInstance) {
    Instances.setValue(objectId, pInstance);
}

void TREobjectIdTable::remove(uint32_t objectId, const TREinstanceComplex* pInstance) {
    // After add(5, A) and add(5, B), remove(5, A) finds B and leaves it registered.
    if (find(objectId) == pInstance) {
        Instances.remove(objectId);
    }
}

uint32_t TREobjectIdTable::size() const { return Instances.size(); }

uint32_t TREobjectIdTable::highestObjectId() const {
    uint32_t highest = 0;
    for (uint32_t i = 0; i < Instances.size(); ++i) {
        if (Instances.key(i) > highest) {
            highest = Instances.key(i);
        }
    }
    return highest;
}
