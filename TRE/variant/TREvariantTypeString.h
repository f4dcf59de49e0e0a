// TREvariantTypeString.h - the base type string: an owned COLstring.
//
// The text form is the text itself (up to its first zero byte); the binary form is the text
// followed by one zero byte. Strings compare byte by byte, case-sensitive.
#pragma once

#include "TREvariantTypeOwned.h"

class TREvariantTypeString : public TREvariantTypeOwned<COLstring, &TREvariant::ValueWord::pString> {
public:
    // The operations of TREvariantType for this base type; the rest are the base class's.

    EBaseType baseType() const override;
    const char* typeName() const override;
    COLstring toString(const TREvariant& variant) const override;
    void fromString(TREvariant& variant, const COLstring& text) const override;
    uint16_t binarySize(const TREvariant& variant) const override;
    void toBinary(const TREvariant& variant, COLsink& sink) const override;
    void fromBinary(TREvariant& variant, COLsinkReading* reader) const override;
    bool isDefault(const TREvariant& variant) const override;
    int32_t compare(const TREvariant& a, const TREvariant& b) const override;
    void accept(TREvariantVisitor& visitor, TREvariant& variant) const override;
};
