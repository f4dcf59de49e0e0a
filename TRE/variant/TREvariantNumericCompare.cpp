// TREvariantNumericCompare.cpp - compares a visited variant with a 64-bit number.
#include "TREvariantNumericCompare.h"

#include "TREvariant.h"

// Widens each integer kind to 64 bits for compareWith, so different widths order by number.
void TREvariantNumericCompare::visitInteger(TREvariant& variant) { compareWith(variant.integer()); }

void TREvariantNumericCompare::visitLargeInteger(TREvariant& variant) { compareWith(variant.largeInteger()); }

void TREvariantNumericCompare::visitSmallInteger(TREvariant& variant) { compareWith(variant.smallInteger()); }

void TREvariantNumericCompare::visitTinyInteger(TREvariant& variant) {
    // Plain char may be unsigned; the cast makes byte 0xFF count as -1, not 255.
    compareWith(static_cast<int8_t>(variant.tinyInteger()));
}
