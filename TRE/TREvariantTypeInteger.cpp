// TREvariantTypeInteger.cpp - the base type integer: a signed 32-bit number in the value word.
#include "TREvariantTypeInteger.h"

#include "TREvariantVisitor.h"

// Stores a signed 32-bit number directly in the variant's value word, so initialising and clearing
// both just zero the word and nothing is owned. Text goes through parseInteger and is cut to 32
// bits, while the binary form is the raw four-byte number. The methods hold no state besides the
// variant they are given.
void TREvariantTypeInteger::initValue(TREvariant& variant) const { value(variant).Word = 0; }

TREvariantType::EBaseType TREvariantTypeInteger::baseType() const { return TREvariantTypeEnum::eInteger; }

const char* TREvariantTypeInteger::typeName() const { return "integer"; }

COLstring TREvariantTypeInteger::toString(const TREvariant& variant) const {
    return printed(value(variant).Integer);
}

// Values above the signed range are wrapped and not refused: if parseInteger yields 4294967295,
// the variant holds -1, and toString then prints the signed number.
void TREvariantTypeInteger::fromString(TREvariant& variant, const COLstring& text) const {
    // The low 32 bits: unsigned 32-bit member fields store their values this way.
    value(variant).Integer = static_cast<int32_t>(static_cast<uint32_t>(parseInteger(text)));
}

uint16_t TREvariantTypeInteger::binarySize(const TREvariant&) const { return 4; }

void TREvariantTypeInteger::toBinary(const TREvariant& variant, COLsink& sink) const {
    writeRaw(sink, value(variant).Integer);
}

void TREvariantTypeInteger::fromBinary(TREvariant& variant, COLsinkReading* reader) const {
    // Reads the same type that toBinary writes, so the two and binarySize must change together.
    value(variant).Integer = readRaw<int32_t>(reader);
}

void TREvariantTypeInteger::clearValue(TREvariant& variant) const { value(variant).Word = 0; }

void TREvariantTypeInteger::copyValue(TREvariant& target, const TREvariant& source) const {
    value(target).Integer = value(source).Integer;
}

int32_t TREvariantTypeInteger::compare(const TREvariant& a, const TREvariant& b) const {
    // Uses order and not a subtraction as the boolean type does: 2147483647 minus -1 would not fit
    // in 32 bits.
    return order(value(a).Integer, value(b).Integer);
}

bool TREvariantTypeInteger::isDefault(const TREvariant& variant) const { return value(variant).Integer == 0; }

void TREvariantTypeInteger::accept(TREvariantVisitor& visitor, TREvariant& variant) const {
    visitor.visitInteger(variant);
}
