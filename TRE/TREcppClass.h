// TREcppClass.h - the base of every program class bound to a record.
//
// A bound class keeps no data of its own: its member fields are views of the children of one
// record (TREinstanceComplex), its bound instance. The record points back to the object
// (TREinstanceComplex::cppClass), so a record carries at most one bound object. The object is
// unbound after construction and becomes unbound again when its record disconnects it or when
// the object dies (the record then forgets it). The record is owned elsewhere: by a root, by
// the slot of a parent record, or by whoever made it.
#pragma once

#include <cstdint>

class TREinstance;
class TREinstanceComplex;
class TREtypeComplex;

class TREcppClass {
public:
    /// Unbound.
    TREcppClass();
    /// A new object starts unbound, whatever the other is bound to.
    TREcppClass(const TREcppClass& other);
    TREcppClass& operator=(const TREcppClass& other) = delete;
    /// The bound record, when it still points to this object, forgets it.
    virtual ~TREcppClass();

    /// The object behind the bound-class part: null here; every bound record class returns
    /// itself.
    virtual TREcppClass* handle();
    /// Called once the object has been bound and its data is in place. Nothing here.
    virtual void onInitialized();
    /// Called before the object's data is replaced. Nothing here.
    virtual void onUninitialize();
    /// The record disconnects from this object: when it is the bound instance, the object
    /// becomes unbound.
    virtual void onInstanceDisconnect(const TREinstance* pInstance);
    /// The class's type, registered on first use, given as base type to the derived type when
    /// one is passed. Null here: the base class has no type of its own.
    virtual TREtypeComplex* initializeType(TREtypeComplex* pDerivedType);
    /// Binds the member fields to the record's children (instance given) or registers them with
    /// the type (type given); returns the next member index. 0 here: no members.
    virtual uint16_t initializeMembers(TREinstanceComplex* pInstance, TREtypeComplex* pType);

    /// The bound record. Failed precondition "pInstance != 0" while unbound.
    TREinstanceComplex& instance();
    const TREinstanceComplex& instance() const;
    bool hasInstance() const { return pInstance != nullptr; }

protected:
    /// Records the bound record; the binding sets the record's pointer to the object itself.
    void setInstance(TREinstanceComplex* pNewInstance) { pInstance = pNewInstance; }

private:
    TREinstanceComplex* pInstance = nullptr;
};
