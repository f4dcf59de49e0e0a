// TREvariantTypeNull.h - the base type null: no value at all.
//
// Its value word is 0. It prints as the empty text, ignores any text it is given, has an empty
// binary form, and every null value equals every other.
#pragma once

#include "TREvariantType.h"

class TREvariantTypeNull : public TREvariantType {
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
