// TREvariantTypeBoolean.cpp - the base type boolean: one byte in the value word.
#include "TREvariantTypeBoolean.h"

#include "COLerror.h"
#include "TREvariantVisitor.h"

// Keeps a boolean directly in the variant's value word and converts it to and from text and a
// single byte. Both readers settle the new value before storing it, so refused text or a source
// that has ended changes nothing.
TREvariantType::EBaseType TREvariantTypeBoolean::baseType() const { return TREvariantTypeEnum::eBoolean; }

const char* TREvariantTypeBoolean::typeName() const { return "boolean"; }

COLstring TREvariantTypeBoolean::toString(const TREvariant& variant) const {
    return number(variant) ? "true" : "false";
}

void TREvariantTypeBoolean::fromString(TREvariant& variant, const COLstring& text) const {
    // Exactly these texts: case and blanks count.
    if (text.size() == 4 && text.compare("true") == 0) {
        number(variant) = true;
    } else if (text.size() == 5 && text.compare("false") == 0) {
        number(variant) = false;
    } else {
        throw COLerror("Unexpected Boolean string: " + text, __LINE__, __FILE__, COL_ERROR_GENERAL);
    }
}

void TREvariantTypeBoolean::fromBinary(TREvariant& variant, COLsinkReading* reader) const {
    // Read as an integer because a bool object holding a byte other than 0 or 1 is undefined
    // behaviour; the test turns 2 or 255 into true.
    number(variant) = readRaw<uint8_t>(reader) != 0;
}

int32_t TREvariantTypeBoolean::compare(const TREvariant& a, const TREvariant& b) const {
    // True against false gives 1 - 0 = 1, the reverse -1, and equal values 0.
    return int32_t{number(a)} - int32_t{number(b)};
}

void TREvariantTypeBoolean::accept(TREvariantVisitor& visitor, TREvariant& variant) const {
    visitor.visitBoolean(variant);
}
