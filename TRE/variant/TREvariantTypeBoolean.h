// TREvariantTypeBoolean.h - the base type boolean: one byte in the value word.
//
// The text forms are exactly "true" and "false"; any other text throws "Unexpected Boolean
// string: " followed by the text. The binary form is one byte; false orders before true.
#pragma once

#include "TREvariantTypeInPlace.h"

class TREvariantTypeBoolean : public TREvariantTypeInPlace<bool, &TREvariant::ValueWord::Boolean> {
public:
    // The operations of TREvariantType for this base type; the rest are the base class's.

    EBaseType baseType() const override;
    const char* typeName() const override;
    COLstring toString(const TREvariant& variant) const override;
    void fromString(TREvariant& variant, const COLstring& text) const override;
    /// Any byte other than 0 reads as true.
    void fromBinary(TREvariant& variant, COLsinkReading* reader) const override;
    int32_t compare(const TREvariant& a, const TREvariant& b) const override;
    void accept(TREvariantVisitor& visitor, TREvariant& variant) const override;
};
