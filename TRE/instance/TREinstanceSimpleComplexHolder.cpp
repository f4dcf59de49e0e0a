// TREinstanceSimpleComplexHolder.cpp - the strategy of a simple instance whose value holds a record.
#include "TREinstanceSimpleComplexHolder.h"

#include "TREinstanceComplex.h"
#include "TREinstanceSimple.h"

const TREinstanceSimpleComplexHolder& TREinstanceSimpleComplexHolder::instance() {
    // Never destroyed: instances that die at exit still reach it.
    static const TREinstanceSimpleComplexHolder* const pInstance = new TREinstanceSimpleComplexHolder;
    return *pInstance;
}

TREinstance& TREinstanceSimpleComplexHolder::held(const TREinstanceSimple& instance) const {
    // A const value may still create its held instance, so the reference is the variant's own.
    return const_cast<TREinstanceComplex&>(instance.value().complex());
}

void TREinstanceSimpleComplexHolder::moveHeld(TREinstanceSimple& source, TREinstanceSimple& target) const {
    TREinstanceComplex* pHeld = static_cast<TREvariant&>(source).detachComplex();
    if (pHeld) {
        target.value().attachComplex(pHeld);
    } else {
        target.value() = TREvariant();
    }
}
