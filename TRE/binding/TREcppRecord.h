// TREcppRecord.h - the declaration helper of record classes.
//
// A record class is a program class bound to a record type (TREcppClass): one member field per
// member, and the same dozen operations in every class. A class states its type name, base,
// cascade lock and fields once; two macros write the rest:
//
/*
   // Client.h
   #define Client_FIELDS(FIELD)                         \
       FIELD(COLstring, Name, name)                    \
       FIELD(bool, Enabled, enabled)                   \
       FIELD(unsigned int, PollTime, pollTime)         \
       FIELD(unsigned short, Port, port)               \
       FIELD(Address, Peer, peer)                      \
       FIELD(TREcppMemberVector<Route>, Routes, routes) \
       FIELD(TREcppMemberVector<COLstring>, Titles, titles)

   class Address;
   class Route;
   class Client : public TREcppClass {
       TRE_RECORD(Client, TREcppClass, Client_FIELDS)
   public:
       void setName(const COLstring& name);
   };

   // Client.cpp  (one record class per source file)
   #include "Address.h"
   #include "Route.h"
   TRE_RECORD_DEFINE(Client, "Client", false, Client_FIELDS)

   void Client::setName(const COLstring& name) { pMember->Name = name; }
*/
// FIELD(value, Member, getter): one member, in the order of the type's members (the order of
// the XML form). The value is COLstring ("string"), bool ("boolean"), unsigned int ("integer"),
// unsigned short ("smallInteger"), a record class (a nested record, occurrences 1 and 1) or
// TREcppMemberVector of a record class or of COLstring (a list, occurrences 0 and 0xFFFFFFFF).
// Member is the member's name, as the type and the XML form carry it, and the field's name in
// the private part; getter names the getter. A member named after a C++ keyword is written with
// a trailing "_" (FIELD(Case, case_, cases) declares the member "case").
//
// TRE_RECORD(Class, Base, FIELDS), first in the class body, declares (public):
//   - the default constructor (every field unbound), the copy constructor (a new object starts
//     unbound), operator= (TREcppClass::copy) and the destructor (fields in reverse order);
//   - typeName, __createCppClass (new Class), sInitializeType (declares the type and its
//     members through a temporary object), type (the registered type, looked up by name and
//     kept until the registry is built again);
//   - handle (the object), initializeType, initializeMembers and _initializeMembers;
//   - one const getter per field, which refreshes the field and returns its value: the string
//     by reference, a flag or number by value, a nested record's object by reference, a list's
//     field (size, element, operator[]). A getter of an unbound object fails "pInstance != 0".
// and leaves the class in its private part, where it keeps the fields behind pMember.
// TRE_RECORD_DEFINE_ABSTRACT is the same for a class whose type makes no object (an abstract
// base: the create function returns null, but the class can still be made to declare its type).
// TRE_RECORD_DEFINE(Class, "TypeName", cascadeLock, FIELDS) defines them in the class's source
// file, at the namespace of the class; it names the class TREcppRecordClass there, so a source
// file defines one record class.
// Base is TREcppClass or another record class; the derived type then gets Base's type as base
// type when it is declared, and binding numbers the base's members first.
#pragma once

#include "COLlocker.h"
#include "TREcppClass.h"
#include "TREcppMember.h"
#include "TREcppMemberVector.h"
#include "TREcppMemberWalk.h"
#include "TREtypeLock.h"

#include <cstdint>
#include <memory>

/// The member field of a FIELD's value, and what its getter returns.
template <class Value>
struct TREcppField {
    using Type = TREcppMember<Value>;
    using Result = typename TREcppMemberKind<Value>::Result;
    static Result get(Type& field) { return field.value(); }
};

template <class T>
struct TREcppField<TREcppMemberVector<T>> {
    using Type = TREcppMemberVector<T>;
    using Result = TREcppMemberVector<T>&;
    static Result get(Type& field) {
        field.value();
        return field;
    }
};

#define TRE_RECORD_GETTER_DECLARATION(Value, Member, getter) TREcppField<Value>::Result getter() const;
#define TRE_RECORD_FIELD(Value, Member, getter) TREcppField<Value>::Type Member;
#define TRE_RECORD_WALK(Value, Member, getter) walk(pMember->Member, #Member);
#define TRE_RECORD_GETTER(Value, Member, getter)                                                             \
    TREcppField<Value>::Result TREcppRecordClass::getter() const {                                           \
        return TREcppField<Value>::get(pMember->Member);                                                     \
    }

#define TRE_RECORD(Class, Base, FIELDS)                                                                      \
public:                                                                                                      \
    Class();                                                                                                 \
    Class(const Class& other);                                                                               \
    Class& operator=(const Class& other);                                                                    \
    ~Class() override;                                                                                       \
    static const char* typeName();                                                                           \
    static TREcppClass* __createCppClass();                                                                  \
    static void sInitializeType();                                                                           \
    static TREtypeComplex& type();                                                                           \
    TREcppClass* handle() override;                                                                          \
    TREtypeComplex* initializeType(TREtypeComplex* pDerivedType) override;                                   \
    uint16_t initializeMembers(TREinstanceComplex* pInstance, TREtypeComplex* pType) override;               \
    uint16_t _initializeMembers(TREinstanceComplex* pInstance, TREtypeComplex* pType, uint16_t first);       \
    FIELDS(TRE_RECORD_GETTER_DECLARATION)                                                                    \
                                                                                                             \
private:                                                                                                     \
    using RecordBase = Base;                                                                                 \
    struct Members;                                                                                          \
    std::unique_ptr<Members> pMember;

#define TRE_RECORD_DEFINE(Class, TypeName, CascadeLock, FIELDS)                                              \
    TRE_RECORD_DEFINE_CREATE(Class, TypeName, CascadeLock, FIELDS, new Class)

/// As TRE_RECORD_DEFINE, for an abstract record: its type makes no object from an instance.
#define TRE_RECORD_DEFINE_ABSTRACT(Class, TypeName, CascadeLock, FIELDS)                                     \
    TRE_RECORD_DEFINE_CREATE(Class, TypeName, CascadeLock, FIELDS, nullptr)

#define TRE_RECORD_DEFINE_CREATE(Class, TypeName, CascadeLock, FIELDS, Created)                              \
    using TREcppRecordClass = Class;                                                                         \
    struct Class::Members {                                                                                  \
        FIELDS(TRE_RECORD_FIELD)                                                                             \
    };                                                                                                       \
    Class::Class() : pMember(new Members) {}                                                                 \
    Class::Class(const Class& other) : RecordBase(other), pMember(new Members) {}                            \
    Class& Class::operator=(const Class& other) {                                                            \
        copy(other);                                                                                         \
        return *this;                                                                                        \
    }                                                                                                        \
    Class::~Class() = default;                                                                               \
    const char* Class::typeName() {                                                                          \
        static const char* const pTypeName = TypeName;                                                       \
        return pTypeName;                                                                                    \
    }                                                                                                        \
    TREcppClass* Class::__createCppClass() { return Created; }                                               \
    void Class::sInitializeType() { Class().initializeType(nullptr); }                                       \
    TREtypeComplex& Class::type() {                                                                          \
        static thread_local TREtypeCache Cache;                                                              \
        return registeredType(typeName(), Cache);                                                            \
    }                                                                                                        \
    TREcppClass* Class::handle() { return this; }                                                            \
    TREtypeComplex* Class::initializeType(TREtypeComplex* pDerivedType) {                                    \
        /* Looking the type up and declaring it is one step for every thread. */                             \
        COLlocker lock(TREtypeLock());                                                                       \
        bool isNew = false;                                                                                  \
        TREtypeComplex* pType =                                                                              \
            initializeTypeBase(typeName(), nullptr, &__createCppClass, isNew, CascadeLock);                  \
        if (isNew) {                                                                                         \
            RecordBase::initializeType(pType);                                                               \
            _initializeMembers(nullptr, pType, 0);                                                           \
        }                                                                                                    \
        initializeDerivedType(pDerivedType, pType);                                                          \
        return pType;                                                                                        \
    }                                                                                                        \
    uint16_t Class::initializeMembers(TREinstanceComplex* pInstance, TREtypeComplex* pType) {                \
        const uint16_t first = pType ? 0 : RecordBase::initializeMembers(pInstance, nullptr);                \
        return _initializeMembers(pInstance, pType, first);                                                  \
    }                                                                                                        \
    uint16_t Class::_initializeMembers(TREinstanceComplex* pInstance, TREtypeComplex* pType,                 \
                                       uint16_t first) {                                                     \
        TREcppMemberWalk walk(pInstance, pType, first);                                                      \
        FIELDS(TRE_RECORD_WALK)                                                                              \
        return walk.position();                                                                              \
    }                                                                                                        \
    FIELDS(TRE_RECORD_GETTER)
