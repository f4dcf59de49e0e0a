// TREtypeComplex.cpp - the type of records: a name and members, base type's members first.
#include "TREtypeComplex.h"

#include "TREnotBuilt.h"

TREtypeComplex::TREtypeComplex(const COLstring& name) : Name(name) {}

TREtypeComplex::~TREtypeComplex() = default;

const char* TREtypeComplex::name() const { return Name.c_str(); }

EClassType TREtypeComplex::classType() const { return eComplex; }

bool TREtypeComplex::isCascadeLock() const { return CascadeLock; }

void TREtypeComplex::setCascadeLock(bool cascadeLock) { CascadeLock = cascadeLock; }

uint16_t TREtypeComplex::countOfMember() const {
    TREthrowNotBuilt("Members of complex types", __LINE__, __FILE__);
}

uint16_t TREtypeComplex::memberIndex(const COLstring&) const {
    TREthrowNotBuilt("Members of complex types", __LINE__, __FILE__);
}

void TREtypeComplex::initializeInstanceMembers(TREinstanceComplex&) {
    TREthrowNotBuilt("Members of complex types", __LINE__, __FILE__);
}
