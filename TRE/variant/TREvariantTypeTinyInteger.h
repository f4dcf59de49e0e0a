// TREvariantTypeTinyInteger.h - the base type tinyInteger: a signed 8-bit number in the value word.
//
// Printed in decimal (never as a character). A text whose number lies outside -128..127 throws
// "OverFlow for COLint8 from " followed by the text. The binary form is the one byte.
#pragma once

#include "TREvariantTypeInPlace.h"

class TREvariantTypeTinyInteger : public TREvariantTypeInPlace<char, &TREvariant::ValueWord::TinyInteger> {
public:
    // The operations of TREvariantType for this base type; the rest are the base class's.

    EBaseType baseType() const override;
    const char* typeName() const override;
    COLstring toString(const TREvariant& variant) const override;
    void fromString(TREvariant& variant, const COLstring& text) const override;
    int32_t compare(const TREvariant& a, const TREvariant& b) const override;
    void accept(TREvariantVisitor& visitor, TREvariant& variant) const override;
};
