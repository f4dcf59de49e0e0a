// TREvariantTypeDouble.cpp - the base type double: an owned IEEE double.
#include "TREvariantTypeDouble.h"

#include "TREvariantVisitor.h"

// Keeps the number in a separately allocated double that the variant owns through the pointer in
// its value word. initValue allocates it and clearValue frees it; the methods that read or write
// the number follow the pointer, so they must run between those two calls.
void TREvariantTypeDouble::initValue(TREvariant& variant) const {
    // The word must be empty here: overwriting a pointer still held in it would leak the old
    // double.
    requireEmptyWord(variant, "pVariant->Value.Integer == 0");
    value(variant).pDouble = new double(0.0);
}

TREvariantType::EBaseType TREvariantTypeDouble::baseType() const { return TREvariantTypeEnum::eDouble; }

const char* TREvariantTypeDouble::typeName() const { return "double"; }

COLstring TREvariantTypeDouble::toString(const TREvariant& variant) const {
    return printed(*value(variant).pDouble);
}

void TREvariantTypeDouble::fromString(TREvariant& variant, const COLstring& text) const {
    *value(variant).pDouble = parseFloating(text);
}

uint16_t TREvariantTypeDouble::binarySize(const TREvariant&) const { return 8; }

void TREvariantTypeDouble::toBinary(const TREvariant& variant, COLsink& sink) const {
    writeRaw(sink, *value(variant).pDouble);
}

void TREvariantTypeDouble::fromBinary(TREvariant& variant, COLsinkReading* reader) const {
    *value(variant).pDouble = readRaw<double>(reader);
}

void TREvariantTypeDouble::clearValue(TREvariant& variant) const {
    delete value(variant).pDouble;
    // Zeroing the word drops the dangling pointer, so a second clear deletes null, which does
    // nothing, and initValue finds the empty word it requires.
    value(variant).Word = 0;
}

void TREvariantTypeDouble::copyValue(TREvariant& target, const TREvariant& source) const {
    *value(target).pDouble = *value(source).pDouble;
}

int32_t TREvariantTypeDouble::compare(const TREvariant& a, const TREvariant& b) const {
    // Compares the numbers and not the pointers, which differ even for equal values.
    return orderFloating(*value(a).pDouble, *value(b).pDouble);
}

bool TREvariantTypeDouble::isDefault(const TREvariant& variant) const {
    // Negative zero also counts as the default, since -0.0 == 0.0; a NaN does not.
    return *value(variant).pDouble == 0.0;
}

void TREvariantTypeDouble::accept(TREvariantVisitor& visitor, TREvariant& variant) const {
    visitor.visitDouble(variant);
}
