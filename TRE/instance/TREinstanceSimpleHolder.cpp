// TREinstanceSimpleHolder.cpp - the strategy of a simple instance whose value holds a record or vector.
#include "TREinstanceSimpleHolder.h"

#include "TREinstanceSimple.h"
#include "TREinstanceSimpleUnversioned.h"

void TREinstanceSimpleHolder::fixup(TREinstanceSimple& instance, TRErootInstance* pRoot,
                                    TREinstance* pParent) const {
    // The slot's own root and parent are set first, because held() may create an instance for a
    // null value, and that one takes them from the slot.
    instance.fixupBase(pRoot, pParent);
    held(instance).fixup(pRoot, pParent);
}

// The target is made a holder before the instance moves in. The source stops being one afterwards:
// its value is then null, and a holder strategy would create a fresh instance at the next tree
// operation.
void TREinstanceSimpleHolder::transfer(TREinstanceSimple& source, TREinstanceSimple& target) const {
    setStrategy(target, *this);
    moveHeld(source, target);
    setStrategy(source, TREinstanceSimpleUnversioned::instance());
}

bool TREinstanceSimpleHolder::isIdentityEqual(const TREinstanceSimple& instance,
                                              const TREinstanceSimple& other) const {
    // Both sides are read as this holder's kind, so a null value in the other slot is filled with
    // a new instance, and one of another kind throws.
    return held(instance).isIdentityEqual(held(other));
}

void TREinstanceSimpleHolder::merge(TREinstanceSimple& instance, TREinstanceSimple& other,
                                    const COLrefVect<bool>& mask) const {
    held(instance).merge(held(other), mask);
}

void TREinstanceSimpleHolder::versionAppend(TREinstanceSimple& instance, TREinstanceSimple& other,
                                            uint16_t first) const {
    held(instance).versionAppend(held(other), first);
}

void TREinstanceSimpleHolder::versionAdd(TREinstanceSimple& instance, uint16_t sourceVersion) const {
    // Version numbers pass through unchanged, since the held instance does the version work
    // itself.
    held(instance).versionAdd(sourceVersion);
}

void TREinstanceSimpleHolder::versionDelete(TREinstanceSimple& instance, uint16_t version) const {
    held(instance).versionDelete(version);
}

void TREinstanceSimpleHolder::versionReduce(TREinstanceSimple& instance, uint16_t version) const {
    held(instance).versionReduce(version);
}

void TREinstanceSimpleHolder::versionCompact(TREinstanceSimple& instance) const {
    held(instance).versionCompact();
}

bool TREinstanceSimpleHolder::versionIsEqual(const TREinstanceSimple& instance,
                                             const TREinstanceSimple& other, uint16_t thisVersion,
                                             uint16_t otherVersion, bool flag) const {
    // Unlike the base strategy, this hands on both versions and the flag, because the held
    // instances may differ by version.
    return held(instance).versionIsEqual(held(other), thisVersion, otherVersion, flag);
}
