// TREvariantTypeFloat.cpp - the base type float: an IEEE single in the value word.
#include "TREvariantTypeFloat.h"

#include "COLerror.h"
#include "TREvariantVisitor.h"

TREvariantType::EBaseType TREvariantTypeFloat::baseType() const { return TREvariantTypeEnum::eFloat; }

const char* TREvariantTypeFloat::typeName() const { return "float"; }

COLstring TREvariantTypeFloat::toString(const TREvariant& variant) const { return printed(number(variant)); }

void TREvariantTypeFloat::fromString(TREvariant& variant, const COLstring& text) const {
    const double parsed = parseFloating(text);
    // The single-precision maximum as the runtime's header spells it; checked below the negative
    // limit too, where narrowing would store an infinity in silence.
    const double limit = 3.40282347e+38;
    if (parsed > limit || parsed < -limit) {
        throw COLerror("Overflow on String to Float Conversion for '" + printed(parsed) + "'", __LINE__,
                       __FILE__, COL_ERROR_GENERAL);
    }
    number(variant) = static_cast<float>(parsed);
}

int32_t TREvariantTypeFloat::compare(const TREvariant& a, const TREvariant& b) const {
    return orderFloating(number(a), number(b));
}

void TREvariantTypeFloat::accept(TREvariantVisitor& visitor, TREvariant& variant) const {
    visitor.visitFloat(variant);
}
