// TREobjectIdTable.cpp - the records of one type name in a root's registry, by object id.
#include "TREobjectIdTable.h"

TREobjectIdTable::TREobjectIdTable() : Instances(10) {}

TREinstanceComplex* TREobjectIdTable::find(uint32_t objectId) const {
    TREinstanceComplex* const* ppInstance = Instances.findValue(objectId);
    return ppInstance ? *ppInstance : nullptr;
}

void TREobjectIdTable::add(uint32_t objectId, TREinstanceComplex* pInstance) {
    Instances.setValue(objectId, pInstance);
}

void TREobjectIdTable::remove(uint32_t objectId, const TREinstanceComplex* pInstance) {
    if (find(objectId) == pInstance) {
        Instances.remove(objectId);
    }
}

uint32_t TREobjectIdTable::size() const { return Instances.size(); }
