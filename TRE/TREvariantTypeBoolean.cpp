// TREvariantTypeBoolean.cpp - the base type boolean: one byte in the value word.
#include "TREvariantTypeBoolean.h"

#include "COLerror.h"
#include "TREvariantVisitor.h"

// Stores a boolean in the variant's value word and converts it to and from text and binary. The
// methods keep no state in the type object: they work on the variant passed in, reached through
// value(). Nothing is allocated, so copying and clearing are plain assignments. Text input is
// strict, while binary input takes any nonzero byte as true.
void TREvariantTypeBoolean::initValue(TREvariant& variant) const { value(variant).Boolean = false; }

TREvariantType::EBaseType TREvariantTypeBoolean::baseType() const { return TREvariantTypeEnum::eBoolean; }

const char* TREvariantTypeBoolean::typeName() const { return "boolean"; }

COLstring TREvariantTypeBoolean::toString(const TREvariant& variant) const {
    return value(variant).Boolean ? "true" : "false";
}

void TREvariantTypeBoolean::fromString(TREvariant& variant, const COLstring& text) const {
    // Exactly these texts: case and blanks count.
    if (text.size() == 4 && text.compare("true") == 0) {
        value(variant).Boolean = true;
    } else if (text.size() == 5 && text.compare("false") == 0) {
        value(variant).Boolean = false;
    } else {
        // Nothing has been assigned at this point, so a rejected text such as "True" or "1" leaves
        // the variant's earlier value in place.
        throw COLerror("Unexpected Boolean string: " + text, __LINE__, __FILE__, COL_ERROR_GENERAL);
    }
}

uint16_t TREvariantTypeBoolean::binarySize(const TREvariant&) const { return 1; }

void TREvariantTypeBoolean::toBinary(const TREvariant& variant, COLsink& sink) const {
    // Writes exactly 1 or 0 as one byte, which matches binarySize.
    writeRaw(sink, static_cast<uint8_t>(value(variant).Boolean ? 1 : 0));
}

void TREvariantTypeBoolean::fromBinary(TREvariant& variant, COLsinkReading* reader) const {
    value(variant).Boolean = readRaw<uint8_t>(reader) != 0;
}

// Clears the whole word and not just the boolean's byte, because types such as double require an
// empty word when they initialise a variant.
void TREvariantTypeBoolean::clearValue(TREvariant& variant) const { value(variant).Word = 0; }

void TREvariantTypeBoolean::copyValue(TREvariant& target, const TREvariant& source) const {
    value(target).Boolean = value(source).Boolean;
}

int32_t TREvariantTypeBoolean::compare(const TREvariant& a, const TREvariant& b) const {
    // Gives -1 for false against true, 1 for true against false and 0 for equal values.
    return int32_t{value(a).Boolean} - int32_t{value(b).Boolean};
}

bool TREvariantTypeBoolean::isDefault(const TREvariant& variant) const { return !value(variant).Boolean; }

void TREvariantTypeBoolean::accept(TREvariantVisitor& visitor, TREvariant& variant) const {
    visitor.visitBoolean(variant);
}
