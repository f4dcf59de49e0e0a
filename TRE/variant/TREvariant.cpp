// TREvariant.cpp - the value cell of the object model: one value of one of thirteen base types.
#include "TREvariant.h"

#include "COLdateTime.h"
#include "COLerror.h"
#include "COLsimpleBuffer.h"
#include "COLstring.h"
#include "TREvariantNumericCompare.h"
#include "TREvariantType.h"

namespace {

// Keeps one value as a word, held directly or through a pointer depending on its type, next to a
// pointer to the type object that does the type-specific work. A null variant takes a type on its
// first typed access, even a const one; after that, access as another type throws. Assignment and
// attaching may change the type, and they release the old value first. Conversions, comparison of
// equal types and clean-up are forwarded to the type object, so the type pointer and the word must
// change together.
const TREvariantType& nullType() { return TREvariantType::get(TREvariantTypeEnum::eNull); }

} // namespace

// The word starts at zero because initType later takes a non-zero word as the sign that a value
// was made.
TREvariant::TREvariant() : pType(&nullType()) { Value.Word = 0; }

// Delegating to the default constructor completes the object first, so the destructor still runs
// if typing or copying throws. verifyType gives the new null variant the other's type, which copy
// relies on.
TREvariant::TREvariant(const TREvariant& other) : TREvariant() {
    verifyType(other.baseType());
    copy(other);
}

// The accessor turns the new null variant into a string and returns a reference to it, which the
// assignment fills. The constructors below work the same way with their own types.
TREvariant::TREvariant(const char* text) : TREvariant() { string() = text; }

TREvariant::TREvariant(const COLstring& text) : TREvariant() { string() = text; }

TREvariant::TREvariant(int value) : TREvariant() { integer() = value; }

TREvariant::TREvariant(int64_t value) : TREvariant() { largeInteger() = value; }

TREvariant::TREvariant(bool value) : TREvariant() { boolean() = value; }

TREvariant::TREvariant(short value) : TREvariant() { smallInteger() = value; }

TREvariant::TREvariant(char value) : TREvariant() { tinyInteger() = value; }

TREvariant::TREvariant(const COLdateTime& value) : TREvariant() { dateTime() = value; }

TREvariant::TREvariant(const COLsimpleBuffer& value) : TREvariant() { binary() = value; }

TREvariant::TREvariant(const float& value) : TREvariant() { float_() = value; }

TREvariant::TREvariant(const double& value) : TREvariant() { double_() = value; }

TREvariant::~TREvariant() { pType->clearValue(*this); }

TREvariant& TREvariant::operator=(const TREvariant& other) {
    if (&other == this) {
        return *this;
    }
    // With equal types the existing value is kept and overwritten in place. Otherwise it is
    // released first, because initType overwrites the type without clearing anything: assigning an
    // integer to a string variant frees the string, types the variant as integer, then copies the
    // number.
    if (pType != other.pType) {
        destroyValue();
        initType(other.baseType());
    }
    copy(other);
    return *this;
}

// The const accessors type a null variant too; the non-const ones share them.

const COLstring& TREvariant::string() const {
    // The check must come before the dereference: a null variant's word is zero, and the string
    // exists only once verifyType has typed it.
    verifyType(TREvariantTypeEnum::eString);
    return *Value.pString;
}

const bool& TREvariant::boolean() const {
    verifyType(TREvariantTypeEnum::eBoolean);
    return Value.Boolean;
}

const char& TREvariant::tinyInteger() const {
    verifyType(TREvariantTypeEnum::eTinyInteger);
    return Value.TinyInteger;
}

const short& TREvariant::smallInteger() const {
    verifyType(TREvariantTypeEnum::eSmallInteger);
    return Value.SmallInteger;
}

const int& TREvariant::integer() const {
    verifyType(TREvariantTypeEnum::eInteger);
    return Value.Integer;
}

const COLdateTime& TREvariant::dateTime() const {
    verifyType(TREvariantTypeEnum::eDateTime);
    return *Value.pDateTime;
}

const float& TREvariant::float_() const {
    verifyType(TREvariantTypeEnum::eFloat);
    return Value.Float;
}

const TREinstanceComplex& TREvariant::complex() const {
    verifyType(TREvariantTypeEnum::eInstanceComplex);
    return *Value.pInstanceComplex;
}

const TREinstanceVector& TREvariant::vector() const {
    verifyType(TREvariantTypeEnum::eInstanceVector);
    return *Value.pInstanceVector;
}

const int64_t& TREvariant::largeInteger() const {
    verifyType(TREvariantTypeEnum::eLargeInteger);
    return *Value.pLargeInteger;
}

const double& TREvariant::double_() const {
    verifyType(TREvariantTypeEnum::eDouble);
    return *Value.pDouble;
}

const COLsimpleBuffer& TREvariant::binary() const {
    verifyType(TREvariantTypeEnum::eBinary);
    return *Value.pBinary;
}

COLstring& TREvariant::string() {
    // The cast to const selects the const overload, which holds the type check; without it this
    // method would call itself. Casting const away again is valid because this object is not const
    // here.
    return const_cast<COLstring&>(static_cast<const TREvariant&>(*this).string());
}
bool& TREvariant::boolean() { return const_cast<bool&>(static_cast<const TREvariant&>(*this).boolean()); }
char& TREvariant::tinyInteger() {
    return const_cast<char&>(static_cast<const TREvariant&>(*this).tinyInteger());
}
short& TREvariant::smallInteger() {
    return const_cast<short&>(static_cast<const TREvariant&>(*this).smallInteger());
}
int& TREvariant::integer() { return const_cast<int&>(static_cast<const TREvariant&>(*this).integer()); }
COLdateTime& TREvariant::dateTime() {
    return const_cast<COLdateTime&>(static_cast<const TREvariant&>(*this).dateTime());
}
float& TREvariant::float_() { return const_cast<float&>(static_cast<const TREvariant&>(*this).float_()); }
TREinstanceComplex& TREvariant::complex() {
    return const_cast<TREinstanceComplex&>(static_cast<const TREvariant&>(*this).complex());
}
TREinstanceVector& TREvariant::vector() {
    return const_cast<TREinstanceVector&>(static_cast<const TREvariant&>(*this).vector());
}
int64_t& TREvariant::largeInteger() {
    return const_cast<int64_t&>(static_cast<const TREvariant&>(*this).largeInteger());
}
double& TREvariant::double_() { return const_cast<double&>(static_cast<const TREvariant&>(*this).double_()); }
COLsimpleBuffer& TREvariant::binary() {
    return const_cast<COLsimpleBuffer&>(static_cast<const TREvariant&>(*this).binary());
}

// A null variant adopts the requested type and any other mismatch throws. After string() on a null
// variant, integer() fails, while another string() returns the same value.
void TREvariant::verifyType(EBaseType type) const {
    const EBaseType current = pType->baseType();
    if (current == type) {
        return;
    }
    if (current == TREvariantTypeEnum::eNull) {
        initType(type);
        return;
    }
    throw COLerror(COLstring("Incorrect type expected ") + typeName(type) + " but got " + pType->typeName(),
                   __LINE__, __FILE__, COL_ERROR_GENERAL);
}

TREvariant::EBaseType TREvariant::baseType() const { return pType->baseType(); }

const char* TREvariant::typeName(EBaseType type) { return TREvariantType::get(type).typeName(); }

COLstring TREvariant::toString() const { return pType->toString(*this); }

void TREvariant::fromString(const COLstring& text, EBaseType type) {
    // Typing comes first so that pType is the parser for the requested type; a variant already
    // holding another type throws before the text is looked at.
    verifyType(type);
    pType->fromString(*this, text);
}

uint16_t TREvariant::binarySize() const { return pType->binarySize(*this); }

void TREvariant::toBinary(COLsink& sink) const { pType->toBinary(*this, sink); }

void TREvariant::fromBinary(COLsinkReading* reader, EBaseType type) {
    verifyType(type);
    pType->fromBinary(*this, reader);
}

bool TREvariant::isDefault() const { return pType->isDefault(*this); }

void TREvariant::accept(TREvariantVisitor& visitor) { pType->accept(visitor, *this); }

// Different types are compared only when the other side is one of the four integer types;
// otherwise the answer is 1, also for a null other. For a small integer 5 against an integer 7,
// number becomes 7 and the visitor compares it with the visited 5.
int32_t TREvariant::compare(const TREvariant& other) const {
    if (pType == other.pType) {
        return pType->compare(*this, other);
    }
    int64_t number = 0;
    if (!other.getNumericValue(number)) {
        return 1;
    }
    TREvariantNumericCompare comparison(number);
    // The visitor only reads the value.
    const_cast<TREvariant&>(*this).accept(comparison);
    return comparison.result();
}

void TREvariant::attachComplex(TREinstanceComplex* pInstance) {
    COL_PRECONDITION(pInstance != 0);
    // The pointer itself is stored, not a copy. The variant releases the instance when it is
    // cleared, unless detachComplex takes it back first.
    attachWord(TREvariantTypeEnum::eInstanceComplex, reinterpret_cast<std::uintptr_t>(pInstance));
}

TREinstanceComplex* TREvariant::detachComplex() {
    return reinterpret_cast<TREinstanceComplex*>(detachWord(TREvariantTypeEnum::eInstanceComplex));
}

void TREvariant::attachVector(TREinstanceVector* pInstance) {
    COL_PRECONDITION(pInstance != 0);
    attachWord(TREvariantTypeEnum::eInstanceVector, reinterpret_cast<std::uintptr_t>(pInstance));
}

TREinstanceVector* TREvariant::detachVector() {
    return reinterpret_cast<TREinstanceVector*>(detachWord(TREvariantTypeEnum::eInstanceVector));
}

void TREvariant::attachWord(EBaseType type, std::uintptr_t word) {
    // Releasing the instance the variant already holds would leave it pointing at freed memory.
    if (pType->baseType() == type && Value.Word == word) {
        return;
    }
    // Unlike the accessors, attaching accepts a variant of any earlier type and releases its
    // value. initType is not used, as it would make a new instance that the given word would then
    // overwrite.
    destroyValue();
    pType = &TREvariantType::get(type);
    Value.Word = word;
}

std::uintptr_t TREvariant::detachWord(EBaseType type) {
    // Null is answered before verifyType, which would otherwise type the variant and create an
    // instance just to hand it out.
    if (pType->baseType() == TREvariantTypeEnum::eNull) {
        return 0;
    }
    verifyType(type);
    const std::uintptr_t word = Value.Word;
    // Zeroing the word and going back to null leaves the destructor nothing to release, so the
    // instance now belongs to the caller.
    Value.Word = 0;
    pType = &nullType();
    return word;
}

void TREvariant::onNewComplex(TREinstanceComplex&) {}

void TREvariant::onNewVector(TREinstanceVector&) {}

// Expects a variant that holds no value, since the old word is not released. It is const because
// the const accessors type a null variant through it.
void TREvariant::initType(EBaseType type) const {
    // Looked up before anything changes, so an unknown type number throws with the variant still
    // as it was.
    const TREvariantType& newType = TREvariantType::get(type);
    TREvariant& self = const_cast<TREvariant&>(*this);
    pType = &newType;
    try {
        newType.initValue(self);
    } catch (...) {
        // A failed hook must not leave a typed variant without its value.
        if (Value.Word != 0) {
            newType.clearValue(self);
        }
        pType = &nullType();
        Value.Word = 0;
        throw;
    }
}

void TREvariant::destroyValue() {
    pType->clearValue(*this);
    // Back to null at once, so a failure while the next type is being set up does not leave a
    // pointer to the released value.
    pType = &nullType();
    Value.Word = 0;
}

// Works through this variant's type alone, so callers first make both types equal.
void TREvariant::copy(const TREvariant& other) { pType->copyValue(*this, other); }

bool TREvariant::getNumericValue(int64_t& value) const {
    switch (pType->baseType()) {
    case TREvariantTypeEnum::eTinyInteger:
        // Whether plain char is signed depends on the platform; the cast makes the byte 0xFF count
        // as -1 everywhere.
        value = static_cast<int8_t>(Value.TinyInteger);
        return true;
    case TREvariantTypeEnum::eSmallInteger:
        value = Value.SmallInteger;
        return true;
    case TREvariantTypeEnum::eInteger:
        value = Value.Integer;
        return true;
    case TREvariantTypeEnum::eLargeInteger:
        value = *Value.pLargeInteger;
        return true;
    // Null, boolean, float, double, string and the other types have no integer value here, and the
    // output is left untouched.
    default:
        return false;
    }
}
