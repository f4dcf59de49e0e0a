// TREvariantTypeSmallInteger.cpp - the base type smallInteger: a signed 16-bit number in the value word.
#include "TREvariantTypeSmallInteger.h"

#include "TREvariantVisitor.h"

// The number sits in the value word itself, so nothing is allocated or freed. The whole word is
// zeroed, not just the 16 bits that the other methods use.
void TREvariantTypeSmallInteger::initValue(TREvariant& variant) const { value(variant).Word = 0; }

TREvariantType::EBaseType TREvariantTypeSmallInteger::baseType() const {
    return TREvariantTypeEnum::eSmallInteger;
}

const char* TREvariantTypeSmallInteger::typeName() const { return "smallInteger"; }

// Prints the signed reading of the stored bits: after fromString with "65535" the bits are all
// ones and the text is "-1".
COLstring TREvariantTypeSmallInteger::toString(const TREvariant& variant) const {
    return printed(value(variant).SmallInteger);
}

void TREvariantTypeSmallInteger::fromString(TREvariant& variant, const COLstring& text) const {
    // The low 16 bits, unchecked: unsigned 16-bit member fields store their values this way.
    value(variant).SmallInteger = static_cast<short>(static_cast<uint16_t>(parseInteger(text)));
}

uint16_t TREvariantTypeSmallInteger::binarySize(const TREvariant&) const { return 2; }

void TREvariantTypeSmallInteger::toBinary(const TREvariant& variant, COLsink& sink) const {
    writeRaw(sink, value(variant).SmallInteger);
}

void TREvariantTypeSmallInteger::fromBinary(TREvariant& variant, COLsinkReading* reader) const {
    value(variant).SmallInteger = readRaw<short>(reader);
}

// Leaves the entire word zero, which largeInteger and string require before they put a pointer in
// it.
void TREvariantTypeSmallInteger::clearValue(TREvariant& variant) const { value(variant).Word = 0; }

void TREvariantTypeSmallInteger::copyValue(TREvariant& target, const TREvariant& source) const {
    value(target).SmallInteger = value(source).SmallInteger;
}

int32_t TREvariantTypeSmallInteger::compare(const TREvariant& a, const TREvariant& b) const {
    // Both sides are widened first, so the difference cannot overflow: the extremes give -32768 -
    // 32767 = -65535. Callers get the order from the sign; the size is not limited to 1.
    return int32_t{value(a).SmallInteger} - int32_t{value(b).SmallInteger};
}

bool TREvariantTypeSmallInteger::isDefault(const TREvariant& variant) const {
    return value(variant).SmallInteger == 0;
}

void TREvariantTypeSmallInteger::accept(TREvariantVisitor& visitor, TREvariant& variant) const {
    visitor.visitSmallInteger(variant);
}
