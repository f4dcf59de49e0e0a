// TREvariantTypeFloat.cpp - the base type float: an IEEE single in the value word.
#include "TREvariantTypeFloat.h"

#include "COLerror.h"
#include "TREvariantVisitor.h"

// Stores a single-precision number directly in the variant's value word, so there is nothing to
// allocate or free. Text is parsed as a double and range-checked before it is narrowed, while
// binary input is read straight into the field. Zeroing the word is enough to initialise a
// variant, because all zero bits are 0.0 in IEEE format.
void TREvariantTypeFloat::initValue(TREvariant& variant) const { value(variant).Word = 0; }

TREvariantType::EBaseType TREvariantTypeFloat::baseType() const { return TREvariantTypeEnum::eFloat; }

const char* TREvariantTypeFloat::typeName() const { return "float"; }

COLstring TREvariantTypeFloat::toString(const TREvariant& variant) const {
    return printed(value(variant).Float);
}

void TREvariantTypeFloat::fromString(TREvariant& variant, const COLstring& text) const {
    // Parsing in double precision lets the range check see the number before narrowing: "1e39" is
    // still finite here and gets rejected, whereas as a float it would already be out of range.
    const double parsed = parseFloating(text);
    // The single-precision maximum as the runtime's header spells it; checked below the negative
    // limit too, where narrowing would store an infinity in silence.
    const double limit = 3.40282347e+38;
    // Only magnitudes that are too large are refused. A tiny number such as 1e-50 passes and
    // becomes 0 in the cast, and a NaN would pass too, since both comparisons are false for it.
    if (parsed > limit || parsed < -limit) {
        throw COLerror("Overflow on String to Float Conversion for '" + printed(parsed) + "'", __LINE__,
                       __FILE__, COL_ERROR_GENERAL);
    }
    // Assigned only after the check, so an overflow leaves the earlier value unchanged.
    value(variant).Float = static_cast<float>(parsed);
}

uint16_t TREvariantTypeFloat::binarySize(const TREvariant&) const { return 4; }

void TREvariantTypeFloat::toBinary(const TREvariant& variant, COLsink& sink) const {
    writeRaw(sink, value(variant).Float);
}

void TREvariantTypeFloat::fromBinary(TREvariant& variant, COLsinkReading* reader) const {
    value(variant).Float = readRaw<float>(reader);
}

void TREvariantTypeFloat::clearValue(TREvariant& variant) const { value(variant).Word = 0; }

void TREvariantTypeFloat::copyValue(TREvariant& target, const TREvariant& source) const {
    value(target).Float = value(source).Float;
}

int32_t TREvariantTypeFloat::compare(const TREvariant& a, const TREvariant& b) const {
    return orderFloating(value(a).Float, value(b).Float);
}

// Negative zero counts as the default as well, because it compares equal to 0.0f.
bool TREvariantTypeFloat::isDefault(const TREvariant& variant) const { return value(variant).Float == 0.0f; }

void TREvariantTypeFloat::accept(TREvariantVisitor& visitor, TREvariant& variant) const {
    visitor.visitFloat(variant);
}
