// TREcppMemberBase.cpp - the base of the member fields of bound program classes.
#include "TREcppMemberBase.h"

#include "COLerror.h"
#include "TREinstance.h"
#include "TRErootInstance.h"

TREcppMemberBase::TREcppMemberBase() = default;

TREcppMemberBase::TREcppMemberBase(const TREcppMemberBase& other) : TREeventsInstance(other) {
    *this = other;
}

TREcppMemberBase& TREcppMemberBase::operator=(const TREcppMemberBase& other) {
    if (&other == this) {
        return *this;
    }
    watch(other.pWatchedInstance);
    // Assignment hands the attachment over: the source stops being the instance's field.
    TREcppMemberBase& source = const_cast<TREcppMemberBase&>(other);
    TREinstance* pSourceInstance = source.pInstance;
    source.detachFromInstance();
    if (pSourceInstance) {
        attachToInstance(pSourceInstance);
    } else {
        detachFromInstance();
    }
    Version = source.Version;
    return *this;
}

TREcppMemberBase::~TREcppMemberBase() {
    detachFromInstance();
    // A listener left behind would be called after this field is gone.
    watch(nullptr);
}

void TREcppMemberBase::attachToInstance(TREinstance* pNewInstance) {
    if (!pNewInstance) {
        return;
    }
    detachFromInstance();
    pInstance = pNewInstance;
    pNewInstance->setCppMember(this);
}

void TREcppMemberBase::detachFromInstance() {
    if (!pInstance) {
        return;
    }
    // Cleared first: the instance tells this field onInstanceDisconnect, which must not take
    // the detach for a disconnect and drop the watch.
    TREinstance* pOld = pInstance;
    pInstance = nullptr;
    pOld->setCppMember(nullptr);
}

void TREcppMemberBase::verifyInstance() const { COL_PRECONDITION(pInstance != 0); }

void TREcppMemberBase::versionClear() {
    verifyInstance();
    if (TRErootInstance* pRoot = pInstance->root()) {
        Version = pRoot->version();
    }
}

bool TREcppMemberBase::isOutOfDate() const {
    verifyInstance();
    if (!pInstance->isVersioned() && !pWatchedInstance) {
        return false;
    }
    const TRErootInstance* pRoot = pInstance->root();
    return pRoot && Version != pRoot->version();
}

uint32_t TREcppMemberBase::minOccurs() const { return 1; }

uint32_t TREcppMemberBase::maxOccurs() const { return 1; }

void TREcppMemberBase::onInstanceDisconnect(TREinstance* pDisconnecting) {
    if (pDisconnecting == pInstance) {
        pInstance = nullptr;
        watch(nullptr);
    } else if (pDisconnecting == pWatchedInstance) {
        watch(nullptr);
    }
}

void TREcppMemberBase::onInstanceNewClass(TREcppClass*) {}

void TREcppMemberBase::onValueRemove() {}

void TREcppMemberBase::clearValue() {}

TREcppClass* TREcppMemberBase::refreshedObject() { return nullptr; }

void TREcppMemberBase::watch(TREinstance* pNewWatched) {
    if (pNewWatched == pWatchedInstance) {
        return;
    }
    if (pWatchedInstance) {
        pWatchedInstance->unlisten(this);
    }
    pWatchedInstance = pNewWatched;
    if (pNewWatched) {
        pNewWatched->listen(this);
    }
}
