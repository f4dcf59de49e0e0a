// TREvariantTypeFloat.h - the base type float: an IEEE single in the value word.
//
// Printed with "%f" (1.5 as 1.500000). A text whose number lies beyond the single-precision
// range throws "Overflow on String to Float Conversion for '" followed by the number and "'".
// The binary form is four bytes; a comparison that involves a NaN gives -1.
#pragma once

#include "TREvariantTypeInPlace.h"

class TREvariantTypeFloat : public TREvariantTypeInPlace<float, &TREvariant::ValueWord::Float> {
public:
    // The operations of TREvariantType for this base type; the rest are the base class's.

    EBaseType baseType() const override;
    const char* typeName() const override;
    COLstring toString(const TREvariant& variant) const override;
    void fromString(TREvariant& variant, const COLstring& text) const override;
    int32_t compare(const TREvariant& a, const TREvariant& b) const override;
    void accept(TREvariantVisitor& visitor, TREvariant& variant) const override;
};
