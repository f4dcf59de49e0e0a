// TREvariantTypeString.cpp - the base type string: an owned COLstring.
#include "TREvariantTypeString.h"

#include "COLerror.h"
#include "COLsinkReading.h"
#include "TREvariantVisitor.h"

// The variant owns a heap string through the pointer in its value word, from here until
// clearValue. Everything between dereferences that pointer unchecked.
void TREvariantTypeString::initValue(TREvariant& variant) const {
    requireEmptyWord(variant, "pVariant->Value.Integer == 0");
    value(variant).pString = new COLstring;
}

TREvariantType::EBaseType TREvariantTypeString::baseType() const { return TREvariantTypeEnum::eString; }

const char* TREvariantTypeString::typeName() const { return "string"; }

COLstring TREvariantTypeString::toString(const TREvariant& variant) const {
    // Built from the C string, so the result is a separate text that ends at the first zero byte.
    return COLstring(value(variant).pString->c_str());
}

void TREvariantTypeString::fromString(TREvariant& variant, const COLstring& text) const {
    *value(variant).pString = text;
}

uint16_t TREvariantTypeString::binarySize(const TREvariant& variant) const {
    // One byte more than the text, for the closing byte toBinary adds: "abc" takes 4. The sum is
    // made in 64 bits so that it cannot wrap, and a text of 70000 bytes exceeds what the 16-bit
    // result can hold, hence saturatedSize.
    return saturatedSize(uint64_t{value(variant).pString->size()} + 1);
}

void TREvariantTypeString::toBinary(const TREvariant& variant, COLsink& sink) const {
    const COLstring& text = *value(variant).pString;
    sink.write(text.c_str(), text.size());
    sink.write("", 1);
}

void TREvariantTypeString::fromBinary(TREvariant& variant, COLsinkReading* reader) const {
    // Checked before the reader is used, so a null one leaves the old text in place.
    COL_PRECONDITION(reader != 0);
    *value(variant).pString = reader->readString();
}

void TREvariantTypeString::clearValue(TREvariant& variant) const {
    delete value(variant).pString;
    // Without this the word would keep a pointer to the deleted string, and a later initValue
    // would find it occupied.
    value(variant).Word = 0;
}

void TREvariantTypeString::copyValue(TREvariant& target, const TREvariant& source) const {
    *value(target).pString = *value(source).pString;
}

int32_t TREvariantTypeString::compare(const TREvariant& a, const TREvariant& b) const {
    // Compares the texts, not the pointers, so two variants owning separate but equal strings
    // match.
    return value(a).pString->compare(*value(b).pString);
}

bool TREvariantTypeString::isDefault(const TREvariant& variant) const {
    return value(variant).pString->size() == 0;
}

void TREvariantTypeString::accept(TREvariantVisitor& visitor, TREvariant& variant) const {
    visitor.visitString(variant);
}
