// TREvariantTypeLargeInteger.cpp - the base type largeInteger: an owned signed 64-bit number.
#include "TREvariantTypeLargeInteger.h"

#include "TREvariantVisitor.h"

// Handles a heap-held 64-bit integer; text and comparison go through the object that initValue
// allocated, and the byte form is inherited.
TREvariantType::EBaseType TREvariantTypeLargeInteger::baseType() const {
    return TREvariantTypeEnum::eLargeInteger;
}

const char* TREvariantTypeLargeInteger::typeName() const { return "largeInteger"; }

COLstring TREvariantTypeLargeInteger::toString(const TREvariant& variant) const {
    // int64_t is long on some platforms and long long on others; the cast gives printed one fixed
    // argument type.
    return printed(static_cast<long long>(object(variant)));
}

void TREvariantTypeLargeInteger::fromString(TREvariant& variant, const COLstring& text) const {
    object(variant) = parseInteger(text);
}

int32_t TREvariantTypeLargeInteger::compare(const TREvariant& a, const TREvariant& b) const {
    // Not a subtraction: 4294967296 - 0 narrowed to 32 bits would give 0, as if equal.
    return order(object(a), object(b));
}

void TREvariantTypeLargeInteger::accept(TREvariantVisitor& visitor, TREvariant& variant) const {
    visitor.visitLargeInteger(variant);
}
