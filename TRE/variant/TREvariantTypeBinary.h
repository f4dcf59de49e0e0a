// TREvariantTypeBinary.h - the base type binary: an owned COLsimpleBuffer.
//
// The text form is two upper-case hexadecimal digits per byte; reading takes either case and
// throws for an odd length or a character that is no digit, leaving the value as it was. The
// binary form is the length as four bytes, then the bytes. Two buffers compare 0 when they hold
// the same bytes, else 1.
#pragma once

#include "COLsimpleBuffer.h"
#include "TREvariantTypeOwned.h"

class TREvariantTypeBinary : public TREvariantTypeOwned<COLsimpleBuffer, &TREvariant::ValueWord::pBinary> {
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
