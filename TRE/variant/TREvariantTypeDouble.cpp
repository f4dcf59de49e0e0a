// TREvariantTypeDouble.cpp - the base type double: an owned IEEE double.
#include "TREvariantTypeDouble.h"

#include "TREvariantVisitor.h"

// Handles a heap-held double: text and comparison work on the object that initValue allocated,
// while byte copying and the default test come from the base templates.
TREvariantType::EBaseType TREvariantTypeDouble::baseType() const { return TREvariantTypeEnum::eDouble; }

const char* TREvariantTypeDouble::typeName() const { return "double"; }

COLstring TREvariantTypeDouble::toString(const TREvariant& variant) const { return printed(object(variant)); }

// Assigns through the owned pointer, so initValue must have run first; nothing is allocated here.
void TREvariantTypeDouble::fromString(TREvariant& variant, const COLstring& text) const {
    object(variant) = parseFloating(text);
}

int32_t TREvariantTypeDouble::compare(const TREvariant& a, const TREvariant& b) const {
    return orderFloating(object(a), object(b));
}

void TREvariantTypeDouble::accept(TREvariantVisitor& visitor, TREvariant& variant) const {
    visitor.visitDouble(variant);
}
