// TREvariantTypeInteger.h - the base type integer: a signed 32-bit number in the value word.
//
// Printed in decimal. A text keeps the low 32 bits of its number (read as a 64-bit number that
// saturates), so "4294967295" stores -1, which an unsigned 32-bit member field reads back as
// 4294967295. The binary form is four bytes.
#pragma once

#include "TREvariantTypeInPlace.h"

class TREvariantTypeInteger : public TREvariantTypeInPlace<int32_t, &TREvariant::ValueWord::Integer> {
public:
    // The operations of TREvariantType for this base type; the rest are the base class's.

    EBaseType baseType() const override;
    const char* typeName() const override;
    COLstring toString(const TREvariant& variant) const override;
    void fromString(TREvariant& variant, const COLstring& text) const override;
    int32_t compare(const TREvariant& a, const TREvariant& b) const override;
    void accept(TREvariantVisitor& visitor, TREvariant& variant) const override;
};
