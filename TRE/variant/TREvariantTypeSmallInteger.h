// TREvariantTypeSmallInteger.h - the base type smallInteger: a signed 16-bit number in the value word.
//
// Printed in decimal. A text keeps the low 16 bits of its number, so "65535" stores -1 (which an
// unsigned 16-bit member field reads back as 65535). The binary form is two bytes.
#pragma once

#include "TREvariantTypeInPlace.h"

class TREvariantTypeSmallInteger : public TREvariantTypeInPlace<short, &TREvariant::ValueWord::SmallInteger> {
public:
    // The operations of TREvariantType for this base type; the rest are the base class's.

    EBaseType baseType() const override;
    const char* typeName() const override;
    COLstring toString(const TREvariant& variant) const override;
    void fromString(TREvariant& variant, const COLstring& text) const override;
    int32_t compare(const TREvariant& a, const TREvariant& b) const override;
    void accept(TREvariantVisitor& visitor, TREvariant& variant) const override;
};
