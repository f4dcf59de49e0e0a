// TREcppClass.h - the base of every program class bound to a record.
//
// A bound class keeps no data of its own: its member fields are views of the children of one
// record (TREinstanceComplex), its bound instance. The record points back to the object
// (TREinstanceComplex::cppClass), so a record carries at most one bound object. The object is
// unbound after construction (a copy too) and becomes unbound again when its record disconnects
// it or when the object dies (the record then forgets it). The record is owned elsewhere: by a
// root, by the slot of a parent record, or by whoever made it.
//
// Every record class follows one pattern (typeName, __createCppClass, sInitializeType,
// initializeType, initializeMembers, _initializeMembers, handle, a getter per member), which
// TREcppRecord.h writes; this class gives the base of it and the binding:
//
//   Client client;                       // a record class
//   client.initialize(root.instance());  // types the record, binds the members
//   client.name();                       // reads the record's "Name" child
#pragma once

#include <cstdint>

class TREinstance;
class TREinstanceComplex;
class TREtypeComplex;

/// A record class's registered type as its type() last found it, with the registry generation
/// it was found in (TREnamespace::generation): a registry built again makes it look again.
struct TREtypeCache {
    TREtypeComplex* pType = nullptr;
    uint32_t Generation = 0;
};

class TREcppClass {
public:
    /// The create function of a record type: a new, unbound object of the type's class, or null
    /// for a type whose class makes no objects.
    using CreateFunction = TREcppClass* (*)();

    /// Unbound.
    TREcppClass();
    /// A new object starts unbound, whatever the other is bound to.
    TREcppClass(const TREcppClass& other);
    /// copy(other).
    TREcppClass& operator=(const TREcppClass& other);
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
    /// Binds the member fields to the record's children (instance given), base class's members
    /// first, or declares them on the type (type given); returns the next member index. 0 here:
    /// no members.
    virtual uint16_t initializeMembers(TREinstanceComplex* pInstance, TREtypeComplex* pType);

    /// Binds the object to the record:
    ///   1. T = initializeType(null), the class's type (null for a class without one);
    ///   2. with T, the record's type is settled: a record without type, or typed with a type
    ///      that T derives from, with the generic type "TREcppClass" or with "ComplexType",
    ///      gets T, as does every record when T derives from "Reference"; a record of T or of
    ///      a type derived from T keeps its type; any other fails with "Cannot convert
    ///      unrelated types, from: <record type> to <T>" (code 0x80000100);
    ///   3. the object leaves the record it was bound to and becomes the record's object (an
    ///      object bound there before is disconnected);
    ///   4. initializeMembers(record, null) binds the member fields, making children as needed.
    /// Steps 1 and 2 change no binding: a failure there leaves the object as it was. Does not
    /// call onInitialized.
    void initialize(TREinstanceComplex& instance);
    /// Copies the other's data through the tree: a bound other's record is copied into this
    /// object's record (the fields stay on this record's children); an unbound other makes this
    /// object bind again to its own record and calls onInitialized, the values unchanged.
    /// Failed precondition "pInstance != 0" when this object is unbound.
    void copy(const TREcppClass& other);

    /// The bound record. Failed precondition "pInstance != 0" while unbound.
    TREinstanceComplex& instance();
    const TREinstanceComplex& instance() const;
    bool hasInstance() const { return pInstance != nullptr; }
    /// The nearest record above the bound record, or null (a root's record has none). Failed
    /// precondition "pInstance != 0" while unbound.
    TREinstanceComplex* parentComplex();
    const TREinstanceComplex* parentComplex() const;
    /// The object of that record as its member field gives it (refreshed); null when there is
    /// no such record or no member field is attached to it. Failed precondition "pInstance !=
    /// 0" while unbound.
    TREcppClass* parentClass();
    const TREcppClass* parentClass() const;

    /// The generic record type "TREcppClass", registered on first use with the description
    /// "Variant type for all TREcppClasses".
    static TREtypeComplex& type();
    /// "TREcppClass".
    static const char* typeName();
    /// A new, unbound TREcppClass.
    static TREcppClass* __createCppClass();
    /// Nothing: the base class declares no type before its first use.
    static void sInitializeType();

protected:
    /// Records the bound record; the binding sets the record's pointer to the object itself.
    void setInstance(TREinstanceComplex* pNewInstance) { pInstance = pNewInstance; }

    /// The complex type of that name, registered with the create function and description
    /// when there is none; isNew tells whether it has no members yet. Its cascade lock is set
    /// to the value given, on every call.
    static TREtypeComplex* initializeTypeBase(const char* name, const char* description,
                                              CreateFunction create, bool& isNew, bool cascadeLock);
    /// The whole declaration of a class without a record base and without cascade lock, under the
    /// type lock: the type of that name, its members declared through initializeMembers when it has
    /// none yet, and the derived type's base set. Returns the type.
    TREtypeComplex* declareType(const char* name, CreateFunction create, TREtypeComplex* pDerivedType);
    /// A derived type given without base type gets the base type; otherwise nothing.
    static void initializeDerivedType(TREtypeComplex* pDerivedType, TREtypeComplex* pBaseType);
    /// The registered complex type of that name. Failed preconditions "pReturnType != 0" for
    /// a name not registered, "pReturnType->classType() == eComplex" for a simple type.
    static TREtypeComplex& registeredType(const char* name);
    /// The same, kept in the cache while the registry it came from stands.
    static TREtypeComplex& registeredType(const char* name, TREtypeCache& cache);

private:
    TREinstanceComplex* pInstance = nullptr;
};
