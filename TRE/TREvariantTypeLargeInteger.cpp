// TREvariantTypeLargeInteger.cpp - the base type largeInteger: an owned signed 64-bit number.
#include "TREvariantTypeLargeInteger.h"

#include "TREvariantVisitor.h"

// The number lives on the heap and the value word holds only the pointer to it. This method
// allocates it and clearValue frees it; the methods that read or write the number follow the
// pointer without a null check, so they need a variant that is initialised and not yet cleared.
void TREvariantTypeLargeInteger::initValue(TREvariant& variant) const {
    // Checked before the allocation, because the new pointer overwrites the word and a number
    // still owned there would leak.
    requireEmptyWord(variant, "pVariant->Value.Integer == 0");
    value(variant).pLargeInteger = new int64_t(0);
}

TREvariantType::EBaseType TREvariantTypeLargeInteger::baseType() const {
    return TREvariantTypeEnum::eLargeInteger;
}

const char* TREvariantTypeLargeInteger::typeName() const { return "largeInteger"; }

COLstring TREvariantTypeLargeInteger::toString(const TREvariant& variant) const {
    return printed(static_cast<long long>(*value(variant).pLargeInteger));
}

void TREvariantTypeLargeInteger::fromString(TREvariant& variant, const COLstring& text) const {
    *value(variant).pLargeInteger = parseInteger(text);
}

uint16_t TREvariantTypeLargeInteger::binarySize(const TREvariant&) const { return 8; }

void TREvariantTypeLargeInteger::toBinary(const TREvariant& variant, COLsink& sink) const {
    writeRaw(sink, *value(variant).pLargeInteger);
}

void TREvariantTypeLargeInteger::fromBinary(TREvariant& variant, COLsinkReading* reader) const {
    *value(variant).pLargeInteger = readRaw<int64_t>(reader);
}

void TREvariantTypeLargeInteger::clearValue(TREvariant& variant) const {
    delete value(variant).pLargeInteger;
    // The freed pointer must not stay behind: initValue asks for an empty word.
    value(variant).Word = 0;
}

void TREvariantTypeLargeInteger::copyValue(TREvariant& target, const TREvariant& source) const {
    *value(target).pLargeInteger = *value(source).pLargeInteger;
}

int32_t TREvariantTypeLargeInteger::compare(const TREvariant& a, const TREvariant& b) const {
    // Not a subtraction: the difference may not fit the 32-bit result. 4294967296 against 0 would
    // narrow to 0 and look equal.
    return order(*value(a).pLargeInteger, *value(b).pLargeInteger);
}

bool TREvariantTypeLargeInteger::isDefault(const TREvariant& variant) const {
    return *value(variant).pLargeInteger == 0;
}

void TREvariantTypeLargeInteger::accept(TREvariantVisitor& visitor, TREvariant& variant) const {
    visitor.visitLargeInteger(variant);
}
