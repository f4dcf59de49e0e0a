// TREinstance.cpp - the base of every node of an instance tree.
#include "TREinstance.h"

#include "COLerror.h"
#include "COLrefVect.h"
#include "TREcppMemberBase.h"
#include "TREeventDispatcher.h"
#include "TREeventsInstance.h"
#include "TREinstanceComplex.h"
#include "TREinstanceSimple.h"
#include "TREinstanceVector.h"
#include "TRErootInstance.h"

TREinstance::TREinstance() = default;

TREinstance::TREinstance(TRErootInstance* pRoot) : pRoot(pRoot) {}

TREinstance::TREinstance(const TREinstance& other)
    : VersionLock(other.VersionLock), CascadeLock(other.CascadeLock) {}

TREinstance& TREinstance::operator=(const TREinstance&) { return *this; }

TREinstance::~TREinstance() {
    // The base's own disconnect: a derived override cannot run once its part is gone.
    TREinstance::doDisconnect();
}

void TREinstance::takeLocks(const TREinstance& other) {
    VersionLock = other.VersionLock;
    CascadeLock = other.CascadeLock;
}

bool TREinstance::prepareWrite() {
    if (!pRoot) {
        return false;
    }
    pRoot->setDirty();
    return pRoot->countOfVersion() > 1 && !VersionLock;
}

bool TREinstance::isEntryShared(const COLrefVect<uint16_t>& entries, uint16_t version) {
    const uint16_t index = entries[version];
    uint32_t users = 0;
    for (uint32_t i = 0; i < entries.size() && users < 2; ++i) {
        if (entries[i] == index) {
            ++users;
        }
    }
    return users >= 2;
}

void TREinstance::fixupBase(TRErootInstance* pNewRoot, TREinstance* pNewParent) {
    // Written only when they change: a list that grows fixes up the tree of every element again,
    // though the records stay where they are, and other threads may be reading them (the
    // registry's list of types grows while other threads use the types).
    if (pRoot != pNewRoot) {
        pRoot = pNewRoot;
    }
    if (pParent != pNewParent) {
        pParent = pNewParent;
    }
}

void TREinstance::attach(TREinstance* pSource) {
    attachImpl(pSource);
    fixup(pRoot, pParent);
}

TREinstance& TREinstance::initInstance(TREinstanceSimple& slot, EClassType classType, TREtype& type,
                                       TRErootInstance* pRoot, TREinstance* pParent, bool versionLock) {
    COL_PRECONDITION(pParent != 0);
    TREinstance& child = slot.initInstance(classType, type);
    child.pRoot = pRoot;
    child.pParent = pParent;
    slot.fixupBase(pRoot, pParent);
    child.VersionLock = versionLock || (pParent->CascadeLock && pParent->VersionLock);
    child.CascadeLock = pParent->CascadeLock || type.isCascadeLock();
    return child;
}

TREinstance& TREinstance::toInstance(TREinstanceSimple& slot) {
    TREvariant& value = slot.value();
    switch (value.baseType()) {
    case TREvariantTypeEnum::eInstanceComplex:
        return value.complex();
    case TREvariantTypeEnum::eInstanceVector:
        return value.vector();
    default:
        return slot;
    }
}

void TREinstance::setCppMember(TREcppMemberBase* pMember) {
    if (pCppMember && pCppMember != pMember) {
        // Cleared first, so that the old field finds this node without a field if it looks.
        TREcppMemberBase* pOld = pCppMember;
        pCppMember = nullptr;
        pOld->onInstanceDisconnect(this);
    }
    pCppMember = pMember;
}

void TREinstance::listen(TREeventsInstance* pListener) {
    COL_PRECONDITION(pListener != 0);
    if (!pDispatcher) {
        pDispatcher = std::make_unique<TREeventDispatcher>();
    }
    pDispatcher->listen(pListener);
}

void TREinstance::unlisten(TREeventsInstance* pListener) {
    if (pDispatcher) {
        pDispatcher->unlisten(pListener);
    }
}

void TREinstance::doUpdate() { raise(&TREeventsInstance::onInstanceUpdate); }

void TREinstance::doDelete() { raise(&TREeventsInstance::onInstanceDelete); }

void TREinstance::doDisconnect() {
    // The field forgets this node when told (as a field replaced through setCppMember does), so
    // the node lets go of the field first: a pointer kept here would outlive the field.
    TREcppMemberBase* pMember = pCppMember;
    pCppMember = nullptr;
    if (pMember) {
        pMember->onInstanceDisconnect(this);
    }
    tellListeners(&TREeventsInstance::onInstanceDisconnect);
}

void TREinstance::doUninitialize() { raise(&TREeventsInstance::onInstanceUninitialize); }

void TREinstance::doInitialize() { raise(&TREeventsInstance::onInstanceInitialize); }

bool TREinstance::isVersioned() const { return false; }

void TREinstance::raise(void (TREeventsInstance::*handler)(TREinstance*)) {
    if (pCppMember) {
        (pCppMember->*handler)(this);
    }
    tellListeners(handler);
}

void TREinstance::tellListeners(void (TREeventsInstance::*handler)(TREinstance*)) {
    if (pDispatcher) {
        pDispatcher->forEach(
            [this, handler](void* pEntry) { (static_cast<TREeventsInstance*>(pEntry)->*handler)(this); });
    }
}
