// TREvariantTypeLargeInteger.h - the base type largeInteger: an owned signed 64-bit number.
//
// Printed in decimal; a text's number saturates at the 64-bit range. The binary form is eight
// bytes.
#pragma once

#include "TREvariantTypeOwnedNumber.h"

class TREvariantTypeLargeInteger
    : public TREvariantTypeOwnedNumber<int64_t, &TREvariant::ValueWord::pLargeInteger> {
public:
    // The operations of TREvariantType for this base type; the rest are the base class's.

    EBaseType baseType() const override;
    const char* typeName() const override;
    COLstring toString(const TREvariant& variant) const override;
    void fromString(TREvariant& variant, const COLstring& text) const override;
    int32_t compare(const TREvariant& a, const TREvariant& b) const override;
    void accept(TREvariantVisitor& visitor, TREvariant& variant) const override;
};
