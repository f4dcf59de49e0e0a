// TREinstanceSimpleUnversioned.cpp - the strategy of a simple value with one value for all versions.
#include "TREinstanceSimpleUnversioned.h"

#include "TREinstanceSimple.h"

// Serves a simple value that all versions of the root share. A merge or append first lets the
// instance prepare for a write, and only when that leaves it versioned is the call made again on
// the instance. The other version operations do nothing.
const TREinstanceSimpleUnversioned& TREinstanceSimpleUnversioned::instance() {
    // Never destroyed: instances that die at exit still reach it.
    static const TREinstanceSimpleUnversioned* const pInstance = new TREinstanceSimpleUnversioned;
    return *pInstance;
}

void TREinstanceSimpleUnversioned::transfer(TREinstanceSimple& source, TREinstanceSimple& target) const {
    // The old version data goes and this strategy is set before the assignment, so the source's
    // value arrives in a target that is already unversioned.
    releaseVersions(target);
    setStrategy(target, *this);
    target = source;
}

void TREinstanceSimpleUnversioned::merge(TREinstanceSimple& instance, TREinstanceSimple& other,
                                         const COLrefVect<bool>& mask) const {
    instance.beforeWrite(0xFFFF);
    if (instance.isVersioned()) {
        instance.merge(other, mask);
    }
}

void TREinstanceSimpleUnversioned::versionAppend(TREinstanceSimple& instance, TREinstanceSimple& other,
                                                 uint16_t first) const {
    instance.beforeWrite(0xFFFF);
    if (instance.isVersioned()) {
        instance.versionAppend(other, first);
    }
}

void TREinstanceSimpleUnversioned::versionAdd(TREinstanceSimple&, uint16_t) const {}

void TREinstanceSimpleUnversioned::versionDelete(TREinstanceSimple&, uint16_t) const {}

void TREinstanceSimpleUnversioned::versionReduce(TREinstanceSimple&, uint16_t) const {}

void TREinstanceSimpleUnversioned::versionCompact(TREinstanceSimple&) const {}
