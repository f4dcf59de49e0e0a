// TREcppMemberComplex.h - a member field over a record: it gives the object of a record class T.
//
// The field is attached to a record (TREinstanceComplex) and its value is the T object bound to
// that record. A record that has an object lends it (not owned); a record without one gets a new
// object made by the field, of the record type's class (its create function) or else a plain T,
// bound to the record and owned by the field. An owned object is deleted when the field lets it
// go: when the field takes another object, is destroyed, is told the value was removed, or when
// its record disconnects (it is destroyed, or another field takes it), so no object outlives
// the record it was made for.
//
// The cached object is checked against the record's object on each read: an object that left
// the record (another object was bound, the lender deleted it) is not handed out again.
#pragma once

#include "TREcppClass.h"
#include "TREcppMemberBaseT.h"

template <class T>
class TREcppMemberComplex : public TREcppMemberBaseT<T> {
public:
    /// Lets the value go (deleting it when owned), then detaches.
    ~TREcppMemberComplex() override {
        releaseValue();
        this->detachFromInstance();
    }

    /// Whether the field made, or was given, the object and deletes it.
    bool isOwned() const { return Owned; }

    /// Adopts the record's object, or makes, binds (TREcppClass::initialize) and owns a new one
    /// (its onInitialized called). A create function that makes no object leaves no value; an
    /// object of another class than T is deleted and leaves none either.
    void attachValue(TREinstance* pBound) override {
        COL_PRECONDITION(pBound->classType() == eComplex);
        TREinstanceComplex& record = *static_cast<TREinstanceComplex*>(pBound);
        if (TREcppClass* pObject = record.cppClass()) {
            T* pLent = dynamic_cast<T*>(pObject);
            if (pLent != this->pValue) {
                releaseValue();
                this->pValue = pLent;
            }
            return;
        }
        releaseValue();
        TREcppClass* pMade = record.hasType() ? record.type().createCppClass() : T::__createCppClass();
        T* pObject = dynamic_cast<T*>(pMade);
        if (!pObject) {
            delete pMade;
            return;
        }
        try {
            pObject->initialize(record);
        } catch (...) {
            delete pObject;
            throw;
        }
        this->pValue = pObject;
        Owned = true;
        pObject->onInitialized();
    }
    /// Forgets the object without deleting it; the field owns nothing afterwards.
    void clearValue() override {
        this->pValue = nullptr;
        Owned = false;
    }

    /// Makes the object the value, not owned, and copies its record into the field's record
    /// (TREinstanceComplex::operator=). A member field attached to the object's record forgets
    /// it first. The copy's initialize event then binds the object to the field's record
    /// (onInstanceInitialize). Failed preconditions "pInstance != 0" for a detached field or an
    /// unbound object, checked before anything changes.
    void assignObject(T* pObject) {
        if (pObject == this->pValue) {
            return;
        }
        this->verifyInstance();
        TREinstanceComplex& source = pObject->instance();
        if (TREcppMemberBase* pOther = source.cppMember()) {
            pOther->clearValue();
        }
        releaseValue();
        this->pValue = pObject;
        *static_cast<TREinstanceComplex*>(this->instance()) = source;
    }
    /// Makes the object the value and owns it. A bound object's record is taken over by the
    /// field's record (TREinstance::attach; a field attached to it forgets the object first),
    /// and the object then binds to the field's record; an unbound object is bound to the
    /// field's record and told onInitialized; the record is emptied first when it has another
    /// type than the member's. Failed precondition "pInstance != 0" for a detached field,
    /// checked first.
    void setObject(T* pObject) {
        if (pObject == this->pValue) {
            return;
        }
        this->verifyInstance();
        releaseValue();
        this->pValue = pObject;
        Owned = true;
        TREinstanceComplex& record = *static_cast<TREinstanceComplex*>(this->instance());
        if (pObject->hasInstance()) {
            TREinstanceComplex& source = pObject->instance();
            if (TREcppMemberBase* pOther = source.cppMember()) {
                pOther->clearValue();
            }
            record.attach(&source);
        } else {
            // The record may still carry the type and members of an earlier object of another
            // class: the new object starts from an empty record of the member's own type.
            TREtypeComplex& declared = static_cast<TREtypeComplex&>(this->type());
            if (record.hasType() && &record.type() != &declared) {
                record.setCountOfMembers(0);
                record.setType(declared);
            }
            pObject->initialize(record);
            pObject->onInitialized();
        }
        this->versionClear();
    }
    /// Tells the object, when there is one, that its data is about to be replaced.
    void uninitializeObject() {
        if (this->pValue) {
            this->pValue->onUninitialize();
        }
    }

    /// Lets the value go and owns the object given instead, binding it to the attached record.
    void onInstanceNewClass(TREcppClass* pObject) override {
        this->verifyInstance();
        releaseValue();
        T* pNew = dynamic_cast<T*>(pObject ? pObject->handle() : nullptr);
        COL_PRECONDITION(pNew != 0);
        this->pValue = pNew;
        Owned = true;
        pNew->initialize(*static_cast<TREinstanceComplex*>(this->instance()));
    }
    /// Lets the value go.
    void onValueRemove() override { releaseValue(); }
    /// The record took over other data: the object binds to it again.
    void onInstanceInitialize(TREinstance* pInstance) override {
        if (pInstance == this->instance() && this->pValue && !this->watchedInstance() &&
            pInstance->classType() == eComplex) {
            this->pValue->initialize(*static_cast<TREinstanceComplex*>(pInstance));
        }
    }
    /// The base's disconnect; when the attached record disconnects, the value goes with it.
    void onInstanceDisconnect(TREinstance* pInstance) override {
        const bool attached = pInstance == this->instance();
        TREcppMemberBase::onInstanceDisconnect(pInstance);
        if (attached) {
            releaseValue();
        }
    }
    /// The object, refreshed.
    TREcppClass* refreshedObject() override { return this->refreshValue(); }

protected:
    TREcppMemberComplex() = default;
    /// Takes over the other's attachment, object and ownership.
    TREcppMemberComplex(const TREcppMemberComplex& other) : TREcppMemberBaseT<T>() { *this = other; }
    /// Lets its own object go, then takes over the other's attachment, object and ownership;
    /// the other owns nothing afterwards.
    TREcppMemberComplex& operator=(const TREcppMemberComplex& other) {
        if (&other != this) {
            releaseValue();
            TREcppMemberComplex& source = const_cast<TREcppMemberComplex&>(other);
            const bool owned = source.Owned;
            source.Owned = false;
            TREcppMemberBaseT<T>::operator=(other);
            Owned = owned;
        }
        return *this;
    }

    bool isCachedValueCurrent() const override {
        const TREinstance* pInstance = this->instance();
        return pInstance && pInstance->classType() == eComplex &&
               static_cast<const TREinstanceComplex*>(pInstance)->cppClass() == this->pValue;
    }

    /// Lets the value go: the field holds and owns nothing and stops watching; an owned object
    /// is deleted last, so that nothing its destruction sets off finds it still held.
    void releaseValue() {
        T* pOld = this->pValue;
        const bool owned = Owned;
        this->pValue = nullptr;
        Owned = false;
        this->watch(nullptr);
        if (owned) {
            delete pOld;
        }
    }

private:
    bool Owned = false;
};
