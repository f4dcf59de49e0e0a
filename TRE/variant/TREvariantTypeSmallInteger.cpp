// TREvariantTypeSmallInteger.cpp - the base type smallInteger: a signed 16-bit number in the value word.
#include "TREvariantTypeSmallInteger.h"

#include "TREvariantVisitor.h"

TREvariantType::EBaseType TREvariantTypeSmallInteger::baseType() const {
    return TREvariantTypeEnum::eSmallInteger;
}

const char* TREvariantTypeSmallInteger::typeName() const { return "smallInteger"; }

COLstring TREvariantTypeSmallInteger::toString(const TREvariant& variant) const {
    return printed(number(variant));
}

void TREvariantTypeSmallInteger::fromString(TREvariant& variant, const COLstring& text) const {
    // The low 16 bits, unchecked: unsigned 16-bit member fields store their values this way.
    number(variant) = static_cast<short>(static_cast<uint16_t>(parseInteger(text)));
}

int32_t TREvariantTypeSmallInteger::compare(const TREvariant& a, const TREvariant& b) const {
    return int32_t{number(a)} - int32_t{number(b)};
}

void TREvariantTypeSmallInteger::accept(TREvariantVisitor& visitor, TREvariant& variant) const {
    visitor.visitSmallInteger(variant);
}
