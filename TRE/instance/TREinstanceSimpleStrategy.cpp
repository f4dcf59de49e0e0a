// TREinstanceSimpleStrategy.cpp - the behaviour of a simple instance that depends on its state.
#include "TREinstanceSimpleStrategy.h"

#include "TREinstanceSimple.h"
#include "TREinstanceSimpleVersions.h"

TREinstanceSimpleStrategy::~TREinstanceSimpleStrategy() = default;

void TREinstanceSimpleStrategy::fixup(TREinstanceSimple& instance, TRErootInstance* pRoot,
                                      TREinstance* pParent) const {
    // A plain value has no child nodes, so nothing below the slot needs to move.
    instance.fixupBase(pRoot, pParent);
}

bool TREinstanceSimpleStrategy::isIdentityEqual(const TREinstanceSimple& instance,
                                                const TREinstanceSimple& other) const {
    return instance.value() == other.value();
}

bool TREinstanceSimpleStrategy::isVersioned() const { return false; }

bool TREinstanceSimpleStrategy::versionIsEqual(const TREinstanceSimple& instance,
                                               const TREinstanceSimple& other, uint16_t,
                                               uint16_t otherVersion, bool) const {
    // Only the other side is looked up by version. If its table is {NoValue, 0} and otherVersion
    // is 1, the current value here is compared with the other's Values[0].
    return instance.value() == valueOfVersion(other, otherVersion);
}

void TREinstanceSimpleStrategy::setStrategy(TREinstanceSimple& instance,
                                            const TREinstanceSimpleStrategy& strategy) {
    // Derived strategies switch through this method, as friendship with the instance is not
    // inherited. Value and table stay untouched.
    instance.pStrategy = &strategy;
}

const TREvariant& TREinstanceSimpleStrategy::valueOfVersion(const TREinstanceSimple& instance,
                                                            uint16_t version) {
    // With a table, the version must lie within it; a NoValue entry leads to the default value.
    return instance.pVersions ? instance.value(instance.valueIndexFromVersion(version)) : instance.value();
}

// Afterwards value() reads the default value. The strategy pointer does not change, so the caller
// has to set it separately.
void TREinstanceSimpleStrategy::releaseVersions(TREinstanceSimple& instance) { instance.pVersions.reset(); }
