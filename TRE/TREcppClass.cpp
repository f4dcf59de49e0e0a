// TREcppClass.cpp - the base of every program class bound to a record.
#include "TREcppClass.h"

#include "COLerror.h"
#include "TREinstanceComplex.h"

TREcppClass::TREcppClass() = default;

TREcppClass::TREcppClass(const TREcppClass&) {}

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

TREinstanceComplex& TREcppClass::instance() {
    COL_PRECONDITION(pInstance != 0);
    return *pInstance;
}

const TREinstanceComplex& TREcppClass::instance() const {
    COL_PRECONDITION(pInstance != 0);
    return *pInstance;
}
