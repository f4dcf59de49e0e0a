// TREvariantTypeString.cpp - the base type string: an owned COLstring.
#include "TREvariantTypeString.h"

#include "COLerror.h"
#include "COLsinkReading.h"
#include "TREvariantVisitor.h"

// Keeps text in a heap COLstring owned by the variant; each operation here except the type queries
// and the visit dereferences that object, so initValue must come first. The size, write and read
// operations share one layout and have to change together.
TREvariantType::EBaseType TREvariantTypeString::baseType() const { return TREvariantTypeEnum::eString; }

const char* TREvariantTypeString::typeName() const { return "string"; }

COLstring TREvariantTypeString::toString(const TREvariant& variant) const {
    return COLstring(object(variant).c_str());
}

void TREvariantTypeString::fromString(TREvariant& variant, const COLstring& text) const {
    object(variant) = text;
}

uint16_t TREvariantTypeString::binarySize(const TREvariant& variant) const {
    // The sum is made in 64 bits, so adding the terminator cannot wrap before the result is
    // narrowed to 16 bits; "abc" needs 3 + 1 = 4.
    return saturatedSize(uint64_t{object(variant).size()} + 1);
}

void TREvariantTypeString::toBinary(const TREvariant& variant, COLsink& sink) const {
    const COLstring& text = object(variant);
    sink.write(text.c_str(), text.size());
    // Writes the terminator that binarySize counts as its + 1.
    sink.write("", 1);
}

void TREvariantTypeString::fromBinary(TREvariant& variant, COLsinkReading* reader) const {
    // Checked first because the next line dereferences the reader.
    COL_PRECONDITION(reader != 0);
    object(variant) = reader->readString();
}

int32_t TREvariantTypeString::compare(const TREvariant& a, const TREvariant& b) const {
    return object(a).compare(object(b));
}

// Matches the new COLstring that initValue makes.
bool TREvariantTypeString::isDefault(const TREvariant& variant) const { return object(variant).size() == 0; }

void TREvariantTypeString::accept(TREvariantVisitor& visitor, TREvariant& variant) const {
    visitor.visitString(variant);
}
