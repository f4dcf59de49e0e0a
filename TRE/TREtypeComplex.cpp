// TREtypeComplex.cpp - the type of records: a name and members, base type's members first.
#include "TREtypeComplex.h"

#include "TREnotBuilt.h"

// Keeps a record type's name and its cascade lock flag, and answers queries about those two from
// its own fields. The name is set at construction and has no setter, while the flag starts as
// false and can be changed at any time. Operations on members, base types, object creation and
// named lookup leave by exception, so callers get no placeholder result from them.
TREtypeComplex::TREtypeComplex(const COLstring& name) : Name(name) {}

TREtypeComplex::~TREtypeComplex() = default;

// The text belongs to this type's Name, so the pointer must not be used after the type is
// destroyed.
const char* TREtypeComplex::name() const { return Name.c_str(); }

EClassType TREtypeComplex::classType() const { return eComplex; }

// Replaces the base class answer, which is a fixed false.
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

void TREtypeComplex::addMember(const char*, uint32_t, uint32_t, TREtype&, bool, bool) {
    TREthrowNotBuilt("Members of complex types", __LINE__, __FILE__);
}

bool TREtypeComplex::hasBaseType() const { TREthrowNotBuilt("Members of complex types", __LINE__, __FILE__); }

void TREtypeComplex::setBaseType(TREtypeComplex&) {
    TREthrowNotBuilt("Members of complex types", __LINE__, __FILE__);
}

bool TREtypeComplex::isDerivedFrom(const TREtypeComplex&) const {
    TREthrowNotBuilt("Members of complex types", __LINE__, __FILE__);
}

TREcppClass* TREtypeComplex::createCppClass() {
    TREthrowNotBuilt("Members of complex types", __LINE__, __FILE__);
}

TREtypeComplex& TREtypeComplex::getType(const char*, TREcppClass::CreateFunction, const char*) {
    TREthrowNotBuilt("Named types", __LINE__, __FILE__);
}
