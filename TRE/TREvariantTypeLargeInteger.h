// TREvariantTypeLargeInteger.h - the base type largeInteger: an owned signed 64-bit number.
//
// Printed in decimal; a text's number saturates at the 64-bit range. The binary form is eight
// bytes.
#pragma once

#include "TREvariantType.h"

class TREvariantTypeLargeInteger : public TREvariantType {
public:
    // The operations of TREvariantType for this base type.

    void initValue(TREvariant& variant) const override;
    EBaseType baseType() const override;
    const char* typeName() const override;
    COLstring toString(const TREvariant& variant) const override;
    void fromString(TREvariant& variant, const COLstring& text) const override;
    uint16_t binarySize(const TREvariant& variant) const override;
    void toBinary(const TREvariant& variant, COLsink& sink) const override;
    void fromBinary(TREvariant& variant, COLsinkReading* reader) const override;
    void clearValue(TREvariant& variant) const override;
    void copyValue(TREvariant& target, const TREvariant& source) const override;
    int32_t compare(const TREvariant& a, const TREvariant& b) const override;
    bool isDefault(const TREvariant& variant) const override;
    void accept(TREvariantVisitor& visitor, TREvariant& variant) const override;
};
