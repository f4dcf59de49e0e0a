// TREtype.cpp - the abstract base of every type of the object model.
#include "TREtype.h"

#include "COLlocker.h"
#include "ReferenceExpressionEqual_Old.h"
#include "ReferenceExpressionIndex.h"
#include "ReferenceStepAll.h"
#include "ReferenceStepParent.h"
#include "ReferenceStepRoot.h"
#include "TREnamespace.h"
#include "TREreference.h"
#include "TREreferenceExpressionEqual.h"
#include "TREreferenceStepGlobal.h"
#include "TREreferenceStepId.h"
#include "TREreferenceStepMember.h"
#include "TREtypeLock.h"

#include <atomic>

TREtype::~TREtype() = default;

bool TREtype::isCascadeLock() const { return false; }

TREtype& TREtype::getType(const char* name) { return TREnamespace::instance().getType(name); }

TREtype* TREtype::getType_(const char* name) { return TREnamespace::instance().hasType(name); }

void TREtype::addType(TREtype& type) { TREnamespace::instance().addType(type); }

bool TREtype::ensureTypesInitialized() {
    // Set only after the last type is in, so that no caller is told "done" too early.
    static std::atomic<bool> Registered{false};
    if (Registered.load(std::memory_order_acquire)) {
        return true;
    }
    COLlocker lock(TREtypeLock());
    // Guarded by the lock; a call nested in the registration returns at once.
    static bool Registering = false;
    if (Registered.load(std::memory_order_relaxed) || Registering) {
        return true;
    }
    Registering = true;
    try {
        TREreferenceExpressionEqual::sInitializeType();
        ReferenceExpressionEqual_Old::sInitializeType();
        ReferenceExpressionIndex::sInitializeType();
        ReferenceStepRoot::sInitializeType();
        ReferenceStepParent::sInitializeType();
        ReferenceStepAll::sInitializeType();
        TREreferenceStepMember::sInitializeType();
        TREreferenceStepId::sInitializeType();
        TREreferenceStepGlobal::sInitializeType();
        TREreference::sInitializeType();
    } catch (...) {
        Registering = false;
        throw;
    }
    Registering = false;
    Registered.store(true, std::memory_order_release);
    return false;
}
