// TREinstanceSimpleStrategy.cpp - the behaviour of a simple instance that depends on its state.
#include "TREinstanceSimpleStrategy.h"

#include "TREinstanceSimple.h"

// Supplies the behaviour shared by strategies of simple instances, treating an instance as one
// value whatever version is asked for. Each call receives the instance it works on, so a strategy
// keeps no state about it and one object can serve many instances.
TREinstanceSimpleStrategy::~TREinstanceSimpleStrategy() = default;

void TREinstanceSimpleStrategy::fixup(TREinstanceSimple& instance, TRErootInstance* pRoot,
                                      TREinstance* pParent) const {
    instance.fixupBase(pRoot, pParent);
}

bool TREinstanceSimpleStrategy::isIdentityEqual(const TREinstanceSimple& instance,
                                                const TREinstanceSimple& other) const {
    return instance.value() == other.value();
}

bool TREinstanceSimpleStrategy::isVersioned() const { return false; }

bool TREinstanceSimpleStrategy::versionIsEqual(const TREinstanceSimple& instance,
                                               const TREinstanceSimple& other, uint16_t, uint16_t,
                                               bool) const {
    return instance.value() == other.value();
}

void TREinstanceSimpleStrategy::setStrategy(TREinstanceSimple& instance,
                                            const TREinstanceSimpleStrategy& strategy) {
    // Only the address is kept, so the strategy must outlive every instance that uses it.
    instance.pStrategy = &strategy;
}
