// TREvariantTypeInteger.h - the base type integer: a signed 32-bit number in the value word.
//
// Printed in decimal. A text keeps the low 32 bits of its number (read as a 64-bit number that
// saturates), so "4294967295" stores -1, which an unsigned 32-bit member field reads back as
// 4294967295. The binary form is four bytes.
#pragma once

#include "TREvariantType.h"

class TREvariantTypeInteger : public TREvariantType {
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
