// TREcppMemberBaseT.h - a member field that gives typed access to the value of its instance.
//
// The layer under every member field: it keeps a pointer to the value of type T that the field
// stands for (a string, flag or number inside a simple instance's variant, the object bound to
// a record, or the vector itself) and takes it again when needed:
//   1. a cached value that is still the instance's current one is kept: the instance is not
//      versioned (or the root's version has not moved) and the value is still where it was
//      taken (isCachedValueCurrent);
//   2. otherwise the field must be attached ("pInstance != 0"), boundInstance gives the
//      instance to read, attachValue takes the value from it, and the root's version is
//      recorded (versionClear).
// A field moves like its base: assignment and copy take over the other's attachment and value.
#pragma once

#include "COLerror.h"
#include "COLstring.h"
#include "TREcppMemberBase.h"
#include "TREcppMemberKind.h"
#include "TREinstanceComplex.h"
#include "TRErootInstance.h"
#include "TREtypeComplex.h"

template <class T>
class TREcppMemberBaseT : public TREcppMemberBase {
public:
    /// The value, refreshed. Failed precondition "pValue != 0" when the instance gives none,
    /// "pInstance != 0" when the field must read and is not attached.
    T& value() {
        T* pCurrent = refreshValue();
        COL_PRECONDITION_TEXT(pCurrent != 0, "pValue != 0");
        return *pCurrent;
    }
    /// The same: refreshing the cached pointer is not a change of the field's value.
    const T& value() const { return const_cast<TREcppMemberBaseT*>(this)->value(); }

    /// The refresh of value(), without its check: the value, or null.
    virtual T* refreshValue() {
        if (pValue && isCurrentVersion() && isCachedValueCurrent()) {
            return pValue;
        }
        verifyInstance();
        if (TREinstance* pBound = boundInstance(instance())) {
            attachValue(pBound);
        }
        versionClear();
        return pValue;
    }
    /// Forgets the cached value; nothing is deleted.
    void clearValue() override { pValue = nullptr; }
    /// Takes the value from the instance boundInstance gave.
    virtual void attachValue(TREinstance* pBound) = 0;
    /// The instance the field reads: the attached instance itself.
    virtual TREinstance* boundInstance(TREinstance* pInstance) { return pInstance; }
    /// The type the field declares for its member.
    virtual TREtype& type() = 0;

    /// Attaches the field to the parent's child at index, made with the field's name,
    /// occurrences and type when the parent has none there yet (TREinstanceComplex::member).
    /// A child the field is attached to already changes nothing. Failed precondition
    /// "pParent != 0".
    void initializeInstance(const char* name, TREinstanceComplex* pParent, uint16_t index, bool global) {
        COL_PRECONDITION(pParent != 0);
        TREinstance& child = pParent->member(index, name, minOccurs(), maxOccurs(), type(), global);
        if (&child != instance()) {
            attachToInstance(&child);
        }
    }
    /// Attaches the field to that element of a vector. Failed precondition
    /// "Instance.classType() == _INSTANCE::ClassType" for an instance of another class than the
    /// field reads.
    void attachToElement(TREinstance& Instance) {
        COL_PRECONDITION_TEXT(Instance.classType() == TREcppMemberKind<T>::Instance::ClassType,
                              "Instance.classType() == _INSTANCE::ClassType");
        if (&Instance != instance()) {
            attachToInstance(&Instance);
        }
    }
    /// Declares the field as a member of the type, with its occurrences and type.
    virtual void registerMember(const char* name, TREtypeComplex* pType, bool identity, bool global) {
        COL_PRECONDITION(pType != 0);
        pType->addMember(name, minOccurs(), maxOccurs(), type(), identity, global);
    }

protected:
    TREcppMemberBaseT() = default;
    /// Takes over the other's attachment and value (the other keeps neither).
    TREcppMemberBaseT(const TREcppMemberBaseT& other) : TREcppMemberBase() { *this = other; }
    TREcppMemberBaseT& operator=(const TREcppMemberBaseT& other) {
        if (&other != this) {
            TREcppMemberBase::operator=(other);
            TREcppMemberBaseT& source = const_cast<TREcppMemberBaseT&>(other);
            pValue = source.pValue;
            source.pValue = nullptr;
        }
        return *this;
    }

    /// Whether the cached value is still the one the attached instance holds. Every value kind
    /// answers for itself: a simple value may have been replaced by a copy into its instance, a
    /// record may have got another object.
    virtual bool isCachedValueCurrent() const { return true; }
    /// !isOutOfDate(), answered here in the usual case (a tree of one version, the field taken
    /// in it): every read asks.
    bool isCurrentVersion() const {
        const TREinstance* pAttached = instance();
        const TRErootInstance* pRoot = pAttached ? pAttached->root() : nullptr;
        if (pRoot && pRoot->countOfVersion() <= 1 && version() == pRoot->version()) {
            return true;
        }
        return !isOutOfDate();
    }

    T* pValue = nullptr;
};
