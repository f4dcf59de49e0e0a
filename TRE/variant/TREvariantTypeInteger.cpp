// TREvariantTypeInteger.cpp - the base type integer: a signed 32-bit number in the value word.
#include "TREvariantTypeInteger.h"

#include "TREvariantVisitor.h"

TREvariantType::EBaseType TREvariantTypeInteger::baseType() const { return TREvariantTypeEnum::eInteger; }

const char* TREvariantTypeInteger::typeName() const { return "integer"; }

COLstring TREvariantTypeInteger::toString(const TREvariant& variant) const {
    return printed(number(variant));
}

void TREvariantTypeInteger::fromString(TREvariant& variant, const COLstring& text) const {
    // The low 32 bits: unsigned 32-bit member fields store their values this way.
    number(variant) = static_cast<int32_t>(static_cast<uint32_t>(parseInteger(text)));
}

int32_t TREvariantTypeInteger::compare(const TREvariant& a, const TREvariant& b) const {
    return order(number(a), number(b));
}

void TREvariantTypeInteger::accept(TREvariantVisitor& visitor, TREvariant& variant) const {
    visitor.visitInteger(variant);
}
