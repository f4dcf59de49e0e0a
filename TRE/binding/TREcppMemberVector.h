// TREcppMemberVector.h - the member field of a record class over a list member.
//
// The field is attached to the vector instance that holds a list member's elements (a member
// of occurrences 0 and 0xFFFFFFFF) and keeps an element cache: one element field
// (TREcppMember<T>) per stored element, cache item k attached to the element at storage index
// k. T is a record class (each item then gives, and usually owns, the element's object) or
// COLstring (each item gives the element's string).
//
//   TREcppMemberVector<COLstring>& titles = header.titles();
//   titles.value().push_back();              // elements are added and removed on the vector
//   titles.element(0) = "Clients";           // written through the element's field
//   const COLstring& first = titles[0];      // read by position
//
// The field listens to the vector's events and keeps the cache in step with its storage:
//   onVectorChildNew(k)          a new item at k, attached to the new element;
//   onVectorChildBeforeRemove(k) item k is removed (its owned object deleted), later ones move
//                                down;
//   onVectorResize               the cache is rebuilt (refreshCache);
//   onVectorClear                an unversioned vector's cache is emptied;
//   onVectorResetCache(k)        the items from k on are attached again to the elements at
//                                their storage index (slots that moved).
// The value, once taken, stays: a vector field is never out of date, positions are mapped to
// storage indexes on each access (TREinstanceVector::defaultIndex). While the field has no
// value (another field took its vector, or it was cleared) the events are ignored; the next
// refresh rebuilds the cache.
#pragma once

#include "COLrefVect.h"
#include "TREcppMember.h"
#include "TREeventsInstanceVector.h"
#include "TREinstanceVector.h"

template <class T>
class TREcppMemberVector : public TREcppMemberBaseT<TREinstanceVector> {
public:
    using Element = TREcppMember<T>;
    /// What a record class's getter returns: the field itself, refreshed.
    using Result = TREcppMemberVector&;

    /// Detached, with an empty cache.
    TREcppMemberVector() : Listener(*this) {}
    /// Takes over the other's attachment; both take the vector again on their next access.
    TREcppMemberVector(const TREcppMemberVector& other) : TREcppMemberBaseT(), Listener(*this) {
        *this = other;
    }
    TREcppMemberVector& operator=(const TREcppMemberVector& other) {
        if (&other != this) {
            TREcppMemberBaseT::operator=(other);
            pValue = nullptr;
        }
        return *this;
    }
    /// Stops listening, destroys the cache (each item lets its object go), then detaches.
    ~TREcppMemberVector() override { stopListening(); }

    /// The number of elements the root's current version sees.
    uint32_t size() const { return value().size(); }
    /// The field of the element at that position. Failed precondition "Index < m_Size" past
    /// the last element.
    Element& element(uint32_t position) { return element(value(), position); }
    /// element(position) with the vector value() gave, for a loop over the elements.
    Element& element(const TREinstanceVector& vector, uint32_t position) {
        return Cache[vector.defaultIndex(position)];
    }
    /// The value of the element at that position (refreshed).
    typename Element::Result operator[](uint32_t position) { return element(position).value(); }
    /// The element cache, by storage index.
    const COLrefVect<Element>& cache() const { return Cache; }

    /// 0: a list may be empty.
    uint32_t minOccurs() const override { return 0; }
    /// 0xFFFFFFFF: no limit.
    uint32_t maxOccurs() const override { return 0xFFFFFFFF; }
    /// False: the vector maps positions per version itself.
    bool isOutOfDate() const override { return false; }
    /// The element's type.
    TREtype& type() override { return TREcppMemberKind<T>::type(); }
    /// A record class declares its own type first.
    void registerMember(const char* name, TREtypeComplex* pType, bool identity, bool global) override {
        TREcppMemberKind<T>::declare();
        TREcppMemberBaseT::registerMember(name, pType, identity, global);
    }

    /// Takes the vector as value, rebuilds the cache and listens to the vector. Failed
    /// precondition "pInstance != 0" when detached. A failure while the cache is rebuilt
    /// leaves the field without value.
    void attachValue(TREinstance* pBound) override {
        verifyInstance();
        COL_PRECONDITION(pBound->classType() == eVector);
        stopListening();
        pValue = static_cast<TREinstanceVector*>(pBound);
        try {
            refreshCache();
        } catch (...) {
            pValue = nullptr;
            throw;
        }
        pListened = pValue;
        pListened->listen(&Listener);
    }
    /// Makes the cache follow the vector's storage: one item per stored element, item k
    /// attached to element k. An element that another field of this kind is attached to hands
    /// that field's attachment, object and ownership over to its item. Failed precondition
    /// "pValue != 0".
    void refreshCache() {
        COL_PRECONDITION(pValue != 0);
        const uint32_t count = pValue->defaultSize();
        Cache.resize(count);
        for (uint32_t k = 0; k < count; ++k) {
            TREinstance& child = pValue->defaultChild(k);
            TREcppMemberBase* pOther = child.cppMember();
            if (pOther && pOther != &Cache[k]) {
                if (auto* pField = dynamic_cast<Element*>(pOther)) {
                    Cache[k] = *pField;
                }
            }
            Cache[k].attachToElement(child);
        }
    }
    /// Empties the cache (each item lets its object go).
    virtual void clearCache() { Cache.resize(0); }

    /// Attaches again to the vector, which took over other data.
    void onInstanceInitialize(TREinstance* pInstance) override {
        if (pInstance == instance()) {
            attachValue(pInstance);
        }
    }
    /// The base's disconnect, and the value is forgotten. The field does not stop listening
    /// here: the vector may be on its way out (see Listener).
    void onInstanceDisconnect(TREinstance* pInstance) override {
        TREcppMemberBase::onInstanceDisconnect(pInstance);
        pValue = nullptr;
    }

private:
    /// The part of the field that the vector calls. Its instance events other than the
    /// disconnect reach the field as the vector's member field already.
    class VectorListener : public TREeventsInstanceVector {
    public:
        explicit VectorListener(TREcppMemberVector& field) : Field(field) {}
        /// The vector raises its disconnect as it dies, after it forgot its vector listeners:
        /// there is nothing left to stop listening to.
        void onInstanceDisconnect(TREinstance*) override { Field.pListened = nullptr; }
        void onVectorChildNew(TREinstance& child, uint32_t index) override { Field.childNew(child, index); }
        void onVectorChildBeforeRemove(uint32_t index) override { Field.childBeforeRemove(index); }
        void onVectorResize(uint32_t, uint32_t) override { Field.resized(); }
        void onVectorClear() override { Field.cleared(); }
        void onVectorResetCache(uint32_t index) override { Field.resetCache(index); }

    private:
        TREcppMemberVector& Field;
    };

    void childNew(TREinstance& child, uint32_t index) {
        if (pValue) {
            Element inserted;
            inserted.attachToElement(child);
            Cache.insert(inserted, index);
        }
    }
    void childBeforeRemove(uint32_t index) {
        if (pValue) {
            Cache.remove(index);
        }
    }
    void resized() {
        if (pValue) {
            refreshCache();
        }
    }
    void cleared() {
        // A versioned vector's other versions still see the elements.
        if (pValue && !pValue->isVersioned()) {
            Cache.resize(0);
        }
    }
    void resetCache(uint32_t index) {
        if (pValue) {
            for (uint32_t j = index; j < pValue->defaultSize(); ++j) {
                Cache[j].attachToElement(pValue->defaultChild(j));
            }
        }
    }
    void stopListening() {
        if (pListened) {
            pListened->unlisten(&Listener);
            pListened = nullptr;
        }
    }

    VectorListener Listener;
    /// The vector the listener is registered with, or null.
    TREinstanceVector* pListened = nullptr;
    COLrefVect<Element> Cache;
};
