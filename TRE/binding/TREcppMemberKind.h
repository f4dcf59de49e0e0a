// TREcppMemberKind.h - what a member field needs to know of the value type it gives access to.
//
// A field over a record class T (the primary template) is attached to a record and gives the
// T object bound to it; its declared type is T's record type, which T declares first. A field
// over one of the four simple value types is attached to a simple instance and points into its
// variant: COLstring ("string"), bool ("boolean"), unsigned int ("integer", the variant's
// signed 32-bit number read unsigned) and unsigned short ("smallInteger", the signed 16-bit
// number read unsigned: 65535 is stored as -1, and TREinstanceSimple::text writes it 65535). A
// vector field is attached to a vector instance.
#pragma once

#include "COLstring.h"
#include "TREinstanceComplex.h"
#include "TREinstanceSimple.h"
#include "TREinstanceVector.h"
#include "TREtypeComplex.h"
#include "TREtypeSimple.h"

/// A record class T.
template <class T>
struct TREcppMemberKind {
    static constexpr bool IsSimple = false;
    /// The instance class the field is attached to.
    using Instance = TREinstanceComplex;
    /// What a getter returns.
    using Result = T&;
    /// The member's declared type: T's record type, found by name or registered with T's create
    /// function.
    static TREtype& type() { return TREtypeComplex::getType(T::typeName(), &T::__createCppClass, nullptr); }
    /// Declares T's type with its members before a member refers to it.
    static void declare() { T::sInitializeType(); }
};

/// What the four simple kinds share: the base type and the declared simple type.
template <class T, TREvariantTypeEnum::EBaseType Base>
struct TREcppMemberSimpleKind {
    static constexpr bool IsSimple = true;
    static constexpr TREvariantTypeEnum::EBaseType BaseType = Base;
    using Instance = TREinstanceSimple;
    using Result = T;
    static TREtype& type() { return TREtypeSimple::getType(Base); }
    static void declare() {}
};

template <>
struct TREcppMemberKind<COLstring> : TREcppMemberSimpleKind<COLstring, TREvariantTypeEnum::eString> {
    using Result = const COLstring&;
    /// The value inside the variant, which takes the base type when null; the variant's mismatch
    /// error for a value of another base type.
    static COLstring& valueIn(TREvariant& value) { return value.string(); }
    static const void* addressIn(const TREvariant& value) { return value.word().pString; }
};

template <>
struct TREcppMemberKind<bool> : TREcppMemberSimpleKind<bool, TREvariantTypeEnum::eBoolean> {
    static bool& valueIn(TREvariant& value) { return value.boolean(); }
    static const void* addressIn(const TREvariant& value) { return &value.word().Boolean; }
};

template <>
struct TREcppMemberKind<unsigned int> : TREcppMemberSimpleKind<unsigned int, TREvariantTypeEnum::eInteger> {
    // The unsigned view of the signed number: the same object, as the language allows.
    static unsigned int& valueIn(TREvariant& value) {
        return reinterpret_cast<unsigned int&>(value.integer());
    }
    static const void* addressIn(const TREvariant& value) { return &value.word().Integer; }
};

template <>
struct TREcppMemberKind<unsigned short>
    : TREcppMemberSimpleKind<unsigned short, TREvariantTypeEnum::eSmallInteger> {
    static unsigned short& valueIn(TREvariant& value) {
        return reinterpret_cast<unsigned short&>(value.smallInteger());
    }
    static const void* addressIn(const TREvariant& value) { return &value.word().SmallInteger; }
};

/// The vector a vector field is attached to.
template <>
struct TREcppMemberKind<TREinstanceVector> {
    static constexpr bool IsSimple = false;
    using Instance = TREinstanceVector;
};
