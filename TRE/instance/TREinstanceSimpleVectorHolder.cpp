// TREinstanceSimpleVectorHolder.cpp - the strategy of a simple instance whose value holds a vector.
#include "TREinstanceSimpleVectorHolder.h"

#include "TREinstanceSimple.h"
#include "TREinstanceVector.h"

const TREinstanceSimpleVectorHolder& TREinstanceSimpleVectorHolder::instance() {
    // Never destroyed: instances that die at exit still reach it.
    static const TREinstanceSimpleVectorHolder* const pInstance = new TREinstanceSimpleVectorHolder;
    return *pInstance;
}

TREinstance& TREinstanceSimpleVectorHolder::held(const TREinstanceSimple& instance) const {
    // A const value may still create its held instance, so the reference is the variant's own.
    return const_cast<TREinstanceVector&>(instance.value().vector());
}

void TREinstanceSimpleVectorHolder::moveHeld(TREinstanceSimple& source, TREinstanceSimple& target) const {
    TREinstanceVector* pHeld = static_cast<TREvariant&>(source).detachVector();
    if (pHeld) {
        target.value().attachVector(pHeld);
    } else {
        target.value() = TREvariant();
    }
}
