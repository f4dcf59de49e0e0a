// TREvariantTypeTinyInteger.cpp - the base type tinyInteger: a signed 8-bit number in the value word.
#include "TREvariantTypeTinyInteger.h"

#include "COLerror.h"
#include "TREvariantVisitor.h"

namespace {

// The stored char read as the signed byte it stands for, whatever the signedness of char.
int8_t signedByte(char stored) { return static_cast<int8_t>(stored); }

} // namespace

TREvariantType::EBaseType TREvariantTypeTinyInteger::baseType() const {
    return TREvariantTypeEnum::eTinyInteger;
}

const char* TREvariantTypeTinyInteger::typeName() const { return "tinyInteger"; }

COLstring TREvariantTypeTinyInteger::toString(const TREvariant& variant) const {
    return printed(int{signedByte(number(variant))});
}

void TREvariantTypeTinyInteger::fromString(TREvariant& variant, const COLstring& text) const {
    const int64_t parsed = parseInteger(text);
    if (parsed < -128 || parsed > 127) {
        throw COLerror("OverFlow for COLint8 from " + text, __LINE__, __FILE__, COL_ERROR_GENERAL);
    }
    number(variant) = static_cast<char>(parsed);
}

int32_t TREvariantTypeTinyInteger::compare(const TREvariant& a, const TREvariant& b) const {
    return int32_t{signedByte(number(a))} - int32_t{signedByte(number(b))};
}

void TREvariantTypeTinyInteger::accept(TREvariantVisitor& visitor, TREvariant& variant) const {
    visitor.visitTinyInteger(variant);
}
