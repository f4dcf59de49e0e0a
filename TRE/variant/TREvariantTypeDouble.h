// TREvariantTypeDouble.h - the base type double: an owned IEEE double.
//
// Printed with "%f"; read with no range check. The binary form is eight bytes; a comparison that
// involves a NaN gives -1.
#pragma once

#include "TREvariantTypeOwnedNumber.h"

class TREvariantTypeDouble : public TREvariantTypeOwnedNumber<double, &TREvariant::ValueWord::pDouble> {
public:
    // The operations of TREvariantType for this base type; the rest are the base class's.

    EBaseType baseType() const override;
    const char* typeName() const override;
    COLstring toString(const TREvariant& variant) const override;
    void fromString(TREvariant& variant, const COLstring& text) const override;
    int32_t compare(const TREvariant& a, const TREvariant& b) const override;
    void accept(TREvariantVisitor& visitor, TREvariant& variant) const override;
};
