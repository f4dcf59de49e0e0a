// TREvariantTypeTinyInteger.h - the base type tinyInteger: a signed 8-bit number in the value word.
//
// Printed in decimal (never as a character). A text whose number lies outside -128..127 throws
// "OverFlow for COLint8 from " followed by the text. The binary form is the one byte.
#pragma once

#include "TREvariantType.h"

class TREvariantTypeTinyInteger : public TREvariantType {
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
