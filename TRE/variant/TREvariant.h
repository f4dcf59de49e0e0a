// TREvariant.h - the value cell of the object model: one value of one of thirteen base types.
//
//   TREvariant value;                  // null
//   value.integer() = 42;              // now an integer
//   value.string();                    // throws "Incorrect type expected string but got integer"
//   TREvariant text("abc");
//   value = text;                      // now the string "abc"
//
// The variant holds no behaviour of its own for a type: it points to the shared type object of
// its base type (TREvariantType) and hands every type-dependent operation to it. Small values
// (boolean, tinyInteger, smallInteger, integer, float) live in the value word; strings, 64-bit
// integers, doubles, date-times, byte buffers and instances live on the heap, owned by the
// variant through the word and never shared with another variant. A null variant's word is 0.
//
// A variant takes a type once, on first use (a typed accessor, fromString, fromBinary), and then
// keeps it: it changes type only by assignment from a variant of another type, by attachComplex
// or attachVector, or becomes null again by detachComplex, detachVector or destroyValue. A
// variant is used by one thread at a time.
#pragma once

#include "TREvariantTypeEnum.h"

#include <cstdint>

class COLdateTime;
class COLsimpleBuffer;
class COLsink;
class COLsinkReading;
class COLstring;
class TREinstanceComplex;
class TREinstanceVector;
class TREvariantType;
class TREvariantVisitor;

class TREvariant {
public:
    using EBaseType = TREvariantTypeEnum::EBaseType;

    /// The value word: one pointer wide, so that it holds the owning pointer of a heap value.
    union ValueWord {
        std::uintptr_t Word; ///< the whole word, 0 for a null variant
        int32_t Integer;
        bool Boolean;
        char TinyInteger;
        short SmallInteger;
        float Float;
        COLstring* pString;
        int64_t* pLargeInteger;
        double* pDouble;
        COLdateTime* pDateTime;
        COLsimpleBuffer* pBinary;
        TREinstanceComplex* pInstanceComplex;
        TREinstanceVector* pInstanceVector;
    };

    /// Null.
    TREvariant();
    /// The other's type and a copy of its value (a held instance is copied into a new one).
    TREvariant(const TREvariant& other);
    // Typed values. The buffer's bytes are copied.
    TREvariant(const char* text);
    TREvariant(const COLstring& text);
    TREvariant(int value);
    TREvariant(int64_t value);
    TREvariant(bool value);
    TREvariant(short value);
    TREvariant(char value);
    TREvariant(const COLdateTime& value);
    TREvariant(const COLsimpleBuffer& value);
    TREvariant(const float& value);
    TREvariant(const double& value);
    /// Releases the value (a held instance is deleted).
    virtual ~TREvariant();

    /// Takes the other's type and value. A variant of another type first releases its own value
    /// and takes the other's type with its default value; a held instance copies the other's
    /// instance. Assigning a null variant makes this one null; self-assignment changes nothing.
    TREvariant& operator=(const TREvariant& other);

    // Typed accessors. Each first calls verifyType with its base type, so a null variant becomes
    // that type with its default value - through the const form too - and a variant of another
    // type throws the mismatch error and is left unchanged.

    COLstring& string();
    const COLstring& string() const;
    bool& boolean();
    const bool& boolean() const;
    char& tinyInteger();
    const char& tinyInteger() const;
    short& smallInteger();
    const short& smallInteger() const;
    int& integer();
    const int& integer() const;
    COLdateTime& dateTime();
    const COLdateTime& dateTime() const;
    float& float_();
    const float& float_() const;
    TREinstanceComplex& complex();
    const TREinstanceComplex& complex() const;
    TREinstanceVector& vector();
    const TREinstanceVector& vector() const;
    int64_t& largeInteger();
    const int64_t& largeInteger() const;
    double& double_();
    const double& double_() const;
    COLsimpleBuffer& binary();
    const COLsimpleBuffer& binary() const;

    /// A null variant takes the requested type with its default value (a complex or collection
    /// variant creates its instance and calls onNewComplex or onNewVector); a variant of that
    /// type is left alone; any other type throws COLerror "Incorrect type expected <requested>
    /// but got <current>", code 0x80000100, and changes nothing. An unknown type number throws
    /// "Unknown Type".
    void verifyType(EBaseType type) const;
    /// The base type; eNull for a null variant.
    EBaseType baseType() const;
    /// The value word as it stands, typing nothing: for a check that a value taken before is
    /// still the one held (the typed accessors above are the way to read it).
    const ValueWord& word() const { return Value; }
    /// The base type's name ("null", "string", ... "binary"). Throws "Unknown Type" (code
    /// 0x80000100) past the last base type.
    static const char* typeName(EBaseType type);

    /// The value's text form, as the XML files carry it: "" for null, "true"/"false", decimal
    /// numbers, "%f" for float and double, "dd/mm/yyyy hh:mm:ss" or "<null>" for a date-time,
    /// upper-case hexadecimal for binary, "COMPLEX" and "VECTOR" for instances.
    COLstring toString() const;
    /// verifyType(type), then parses the text into the value. A text that the type refuses
    /// throws the type's error; a formerly null variant then keeps the type's default value.
    void fromString(const COLstring& text, EBaseType type);
    /// The size of the binary form in bytes (65535 for longer values). Instances throw.
    uint16_t binarySize() const;
    /// Writes the binary form: the value's bytes in little-endian order, without a type tag.
    void toBinary(COLsink& sink) const;
    /// verifyType(type), then reads the binary form. A source that ends before the value does
    /// throws "Unexpected end of binary data" and leaves the value as it was.
    void fromBinary(COLsinkReading* reader, EBaseType type);
    /// Whether the value equals its type's default value (null always; instances never).
    bool isDefault() const;
    /// Calls the visitor's operation for the variant's base type with this variant.
    void accept(TREvariantVisitor& visitor);

    /// 0 when equal, negative when this value is less, positive when it is greater. Within one
    /// type the type object decides. Across types, two integer kinds (tinyInteger, smallInteger,
    /// integer, largeInteger) compare by their numbers; every other mix gives 1, both ways round.
    /// So the result is no order across types: callers use it as an inequality there.
    int32_t compare(const TREvariant& other) const;
    bool operator==(const TREvariant& other) const { return compare(other) == 0; }
    bool operator!=(const TREvariant& other) const { return !(*this == other); }

    /// Releases the current value and makes the variant a complex variant that owns the given
    /// instance; onNewComplex is not called. Attaching the instance the variant already holds
    /// does nothing. Failed precondition "pInstance != 0" for no instance.
    void attachComplex(TREinstanceComplex* pInstance);
    /// Hands the held instance to the caller, who then owns it, and makes the variant null. A
    /// null variant gives null; a variant of another type throws the mismatch error.
    TREinstanceComplex* detachComplex();
    /// As attachComplex, for a collection variant.
    void attachVector(TREinstanceVector* pInstance);
    /// As detachComplex, for a collection variant.
    TREinstanceVector* detachVector();

protected:
    /// Called right after the type object created a new instance inside this variant (its
    /// default value). Does nothing here; a simple instance places the instance into its tree.
    virtual void onNewComplex(TREinstanceComplex& instance);
    virtual void onNewVector(TREinstanceVector& instance);

    /// Points the variant at the type object of that base type and has it store its default
    /// value. The variant must hold no value (callers clear first). Throws "Unknown Type".
    void initType(EBaseType type) const;
    /// Releases the value; the variant becomes null.
    void destroyValue();
    /// Copies the other's value into this variant; both must have the same type.
    void copy(const TREvariant& other);

private:
    friend class TREvariantType;

    /// For the four integer kinds, their value widened to 64 bits, and true; else false.
    bool getNumericValue(int64_t& value) const;
    /// Releases the value and makes the variant own the instance whose pointer the word holds,
    /// unless it holds that very instance already.
    void attachWord(EBaseType type, std::uintptr_t word);
    /// The held instance's pointer as a word, the variant made null; 0 for a null variant; the
    /// mismatch error for a variant of another type.
    std::uintptr_t detachWord(EBaseType type);

    // A const accessor may type a null variant, so the type and the value word are mutable.
    mutable const TREvariantType* pType;
    mutable ValueWord Value;
};
