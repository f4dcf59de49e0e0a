// TREinstanceSimpleUnversioned.cpp - the strategy of a simple value with one value for all versions.
#include "TREinstanceSimpleUnversioned.h"

#include "TREinstanceSimple.h"

// Handles a simple instance whose single value stands for all versions, through one shared
// strategy object created on first use. Adding, deleting, reducing or compacting versions
// therefore changes nothing.
const TREinstanceSimpleUnversioned& TREinstanceSimpleUnversioned::instance() {
    // Never destroyed: instances that die at exit still reach it.
    static const TREinstanceSimpleUnversioned* const pInstance = new TREinstanceSimpleUnversioned;
    return *pInstance;
}

void TREinstanceSimpleUnversioned::transfer(TREinstanceSimple& source, TREinstanceSimple& target) const {
    // The target changes form first, so the value is assigned to an instance that is already
    // unversioned.
    setStrategy(target, *this);
    target = source;
}

void TREinstanceSimpleUnversioned::merge(TREinstanceSimple& instance, TREinstanceSimple&,
                                         const COLrefVect<bool>&) const {
    // The write is announced for no particular version (0xFFFF); the other instance's value is not
    // taken over.
    instance.beforeWrite(0xFFFF);
}

void TREinstanceSimpleUnversioned::versionAppend(TREinstanceSimple& instance, TREinstanceSimple&,
                                                 uint16_t) const {
    // As in merge, the instance keeps its own value.
    instance.beforeWrite(0xFFFF);
}

void TREinstanceSimpleUnversioned::versionAdd(TREinstanceSimple&, uint16_t) const {}

void TREinstanceSimpleUnversioned::versionDelete(TREinstanceSimple&, uint16_t) const {}

void TREinstanceSimpleUnversioned::versionReduce(TREinstanceSimple&, uint16_t) const {}

void TREinstanceSimpleUnversioned::versionCompact(TREinstanceSimple&) const {}
