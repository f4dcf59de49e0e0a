// TREcppClass.cpp - the base of every program class bound to a record.
#include "TREcppClass.h"

#include "COLerror.h"
#include "COLlocker.h"
#include "COLstring.h"
#include "TREcppMemberBase.h"
#include "TREinstanceComplex.h"
#include "TREnamespace.h"
#include "TREtypeComplex.h"
#include "TREtypeLock.h"

namespace {

/// The complex type registered under the name, or null when none is. Looked up on every use:
/// a pointer kept across calls would dangle once the registry is built again.
TREtypeComplex* findComplexType(const char* name) {
    TREtype* pReturnType = TREtype::getType_(name);
    if (!pReturnType) {
        return nullptr;
    }
    COL_PRECONDITION(pReturnType->classType() == eComplex);
    return static_cast<TREtypeComplex*>(pReturnType);
}

/// Gives the record the class's type where the binding rules allow it; throws, changing
/// nothing, for unrelated types.
void settleType(TREinstanceComplex& record, TREtypeComplex& classType) {
    if (!record.hasType()) {
        record.setType(classType);
        return;
    }
    TREtypeComplex& recordType = record.type();
    if (&recordType == &classType) {
        return;
    }
    // The generic types stand for "any record": the class narrows them.
    const TREtypeComplex* pGeneric = findComplexType(TREcppClass::typeName());
    const TREtypeComplex* pComplexType = findComplexType("ComplexType");
    // No type is named "Reference" until the path types are registered.
    const TREtypeComplex* pReference = findComplexType("Reference");
    if (classType.isDerivedFrom(recordType) || &recordType == pGeneric || &recordType == pComplexType ||
        (pReference && classType.isDerivedFrom(*pReference))) {
        record.setType(classType);
        return;
    }
    if (recordType.isDerivedFrom(classType)) {
        return;
    }
    throw COLerror(COLstring("Cannot convert unrelated types, from: ") + recordType.name() + " to " +
                       classType.name(),
                   __LINE__, __FILE__, COL_ERROR_GENERAL);
}

} // namespace

TREcppClass::TREcppClass() = default;

TREcppClass::TREcppClass(const TREcppClass&) {}

TREcppClass& TREcppClass::operator=(const TREcppClass& other) {
    copy(other);
    return *this;
}

TREcppClass::~TREcppClass() {
    TREinstanceComplex* pOld = pInstance;
    pInstance = nullptr;
    if (pOld && pOld->cppClass() == this) {
        // Unbound first, so that the record's notice to this dying object changes nothing.
        pOld->setCppClass(nullptr);
    }
}

TREcppClass* TREcppClass::handle() { return nullptr; }

void TREcppClass::onInitialized() {}

void TREcppClass::onUninitialize() {}

void TREcppClass::onInstanceDisconnect(const TREinstance* pDisconnected) {
    if (pDisconnected == pInstance) {
        pInstance = nullptr;
    }
}

TREtypeComplex* TREcppClass::initializeType(TREtypeComplex*) { return nullptr; }

uint16_t TREcppClass::initializeMembers(TREinstanceComplex*, TREtypeComplex*) { return 0; }

void TREcppClass::initialize(TREinstanceComplex& record) {
    // Everything that can refuse the binding comes first, so a refusal changes no binding.
    if (TREtypeComplex* pType = initializeType(nullptr)) {
        settleType(record, *pType);
    }
    if (pInstance && pInstance != &record && pInstance->cppClass() == this) {
        pInstance->setCppClass(nullptr);
    }
    pInstance = &record;
    record.setCppClass(this);
    initializeMembers(&record, nullptr);
}

void TREcppClass::copy(const TREcppClass& other) {
    COL_PRECONDITION(pInstance != 0);
    if (other.pInstance) {
        if (other.pInstance != pInstance) {
            *pInstance = *other.pInstance;
        }
        return;
    }
    initialize(*pInstance);
    onInitialized();
}

TREinstanceComplex& TREcppClass::instance() {
    COL_PRECONDITION(pInstance != 0);
    return *pInstance;
}

const TREinstanceComplex& TREcppClass::instance() const {
    COL_PRECONDITION(pInstance != 0);
    return *pInstance;
}

TREinstanceComplex* TREcppClass::parentComplex() {
    COL_PRECONDITION(pInstance != 0);
    for (TREinstance* pParent = pInstance->parent(); pParent; pParent = pParent->parent()) {
        if (pParent->classType() == eComplex) {
            return static_cast<TREinstanceComplex*>(pParent);
        }
    }
    return nullptr;
}

const TREinstanceComplex* TREcppClass::parentComplex() const {
    return const_cast<TREcppClass*>(this)->parentComplex();
}

TREcppClass* TREcppClass::parentClass() {
    TREinstanceComplex* pParent = parentComplex();
    if (!pParent || !pParent->cppMember()) {
        return nullptr;
    }
    return pParent->cppMember()->refreshedObject();
}

const TREcppClass* TREcppClass::parentClass() const { return const_cast<TREcppClass*>(this)->parentClass(); }

TREtypeComplex& TREcppClass::type() {
    return TREtypeComplex::getType(typeName(), &__createCppClass, "Variant type for all TREcppClasses");
}

const char* TREcppClass::typeName() { return "TREcppClass"; }

TREcppClass* TREcppClass::__createCppClass() { return new TREcppClass; }

void TREcppClass::sInitializeType() {}

TREtypeComplex* TREcppClass::initializeTypeBase(const char* name, const char* description,
                                                CreateFunction create, bool& isNew, bool cascadeLock) {
    TREtypeComplex* pType = &TREtypeComplex::getType(name, create, description);
    isNew = pType->countOfMember() == 0;
    pType->setCascadeLock(cascadeLock);
    return pType;
}

TREtypeComplex* TREcppClass::declareType(const char* name, CreateFunction create,
                                         TREtypeComplex* pDerivedType) {
    // Looking the type up and declaring it is one step for every thread.
    COLlocker lock(TREtypeLock());
    bool isNew = false;
    TREtypeComplex* pType = initializeTypeBase(name, nullptr, create, isNew, false);
    if (isNew) {
        initializeMembers(nullptr, pType);
    }
    initializeDerivedType(pDerivedType, pType);
    return pType;
}

void TREcppClass::initializeDerivedType(TREtypeComplex* pDerivedType, TREtypeComplex* pBaseType) {
    if (pDerivedType && pBaseType && !pDerivedType->hasBaseType()) {
        pDerivedType->setBaseType(*pBaseType);
    }
}

TREtypeComplex& TREcppClass::registeredType(const char* name, TREtypeCache& cache) {
    if (cache.pType && cache.Generation == TREnamespace::generation()) {
        return *cache.pType;
    }
    TREtypeComplex& found = registeredType(name);
    cache.pType = &found;
    cache.Generation = TREnamespace::generation();
    return found;
}

TREtypeComplex& TREcppClass::registeredType(const char* name) {
    TREtype* pReturnType = TREtype::getType_(name);
    COL_PRECONDITION(pReturnType != 0);
    COL_PRECONDITION(pReturnType->classType() == eComplex);
    return static_cast<TREtypeComplex&>(*pReturnType);
}
