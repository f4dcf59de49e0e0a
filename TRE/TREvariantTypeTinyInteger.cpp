// TREvariantTypeTinyInteger.cpp - the base type tinyInteger: a signed 8-bit number in the value word.
#include "TREvariantTypeTinyInteger.h"

#include "COLerror.h"
#include "TREvariantVisitor.h"

namespace {

// The stored char read as the signed byte it stands for, whatever the signedness of char.
int8_t number(const TREvariant::ValueWord& word) { return static_cast<int8_t>(word.TinyInteger); }

} // namespace

// The number is held in the value word as a plain char. Whether char is signed depends on the
// platform, so reads that need the number's value go through number().
void TREvariantTypeTinyInteger::initValue(TREvariant& variant) const { value(variant).Word = 0; }

TREvariantType::EBaseType TREvariantTypeTinyInteger::baseType() const {
    return TREvariantTypeEnum::eTinyInteger;
}

const char* TREvariantTypeTinyInteger::typeName() const { return "tinyInteger"; }

COLstring TREvariantTypeTinyInteger::toString(const TREvariant& variant) const {
    // Widened to int so that the value prints as a number: a stored byte of 65 gives "65", not
    // "A".
    return printed(int{number(value(variant))});
}

void TREvariantTypeTinyInteger::fromString(TREvariant& variant, const COLstring& text) const {
    const int64_t parsed = parseInteger(text);
    // The range is tested on the full 64-bit number, before narrowing could hide an excess: "128"
    // would otherwise become -128. The throw comes before the store, so the variant keeps its old
    // value.
    if (parsed < -128 || parsed > 127) {
        throw COLerror("OverFlow for COLint8 from " + text, __LINE__, __FILE__, COL_ERROR_GENERAL);
    }
    value(variant).TinyInteger = static_cast<char>(parsed);
}

uint16_t TREvariantTypeTinyInteger::binarySize(const TREvariant&) const { return 1; }

void TREvariantTypeTinyInteger::toBinary(const TREvariant& variant, COLsink& sink) const {
    writeRaw(sink, number(value(variant)));
}

void TREvariantTypeTinyInteger::fromBinary(TREvariant& variant, COLsinkReading* reader) const {
    // Read as a signed byte and kept as char; number() reverses the cast, so a written -1 comes
    // back as -1.
    value(variant).TinyInteger = static_cast<char>(readRaw<int8_t>(reader));
}

void TREvariantTypeTinyInteger::clearValue(TREvariant& variant) const { value(variant).Word = 0; }

void TREvariantTypeTinyInteger::copyValue(TREvariant& target, const TREvariant& source) const {
    value(target).TinyInteger = value(source).TinyInteger;
}

int32_t TREvariantTypeTinyInteger::compare(const TREvariant& a, const TREvariant& b) const {
    // With an unsigned char, a stored -1 would read as 255 and sort above 0; number() prevents
    // that. The difference stays within -255..255.
    return int32_t{number(value(a))} - int32_t{number(value(b))};
}

bool TREvariantTypeTinyInteger::isDefault(const TREvariant& variant) const {
    return number(value(variant)) == 0;
}

// The visitor receives the variant itself, not a copy, and can therefore change the value in
// place.
void TREvariantTypeTinyInteger::accept(TREvariantVisitor& visitor, TREvariant& variant) const {
    visitor.visitTinyInteger(variant);
}
