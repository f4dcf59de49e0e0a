// TREvariantTypeBinary.cpp - the base type binary: an owned COLsimpleBuffer.
#include "TREvariantTypeBinary.h"

#include "COLerror.h"
#include "COLsimpleBuffer.h"
#include "FMTfunctions.h"
#include "TREvariantVisitor.h"

// Converts an owned byte buffer to and from hexadecimal text and a length-prefixed binary form.
// Both readers build a separate buffer and assign it to the variant as their last step, so input
// that throws halfway leaves the held bytes untouched.
TREvariantType::EBaseType TREvariantTypeBinary::baseType() const { return TREvariantTypeEnum::eBinary; }

const char* TREvariantTypeBinary::typeName() const { return "binary"; }

COLstring TREvariantTypeBinary::toString(const TREvariant& variant) const {
    const COLsimpleBuffer& bytes = object(variant);
    COLstring text;
    for (uint32_t i = 0; i < bytes.size(); ++i) {
        FMTtoHex(text, bytes[i]);
    }
    return text;
}

void TREvariantTypeBinary::fromString(TREvariant& variant, const COLstring& String) const {
    // Checked before the halving below, which would silently drop the last digit of an odd-length
    // text.
    COL_PRECONDITION(String.size() % 2 == 0);
    // Converted aside, so that a bad digit leaves the value as it was.
    COLsimpleBuffer bytes(String.size() / 2);
    for (uint32_t i = 0; i < bytes.size(); ++i) {
        // Byte i comes from digits 2i and 2i+1: "0AFF" gives 0x0A, then 0xFF.
        bytes[i] = FMTfromHex(String[2 * i], String[2 * i + 1]);
    }
    object(variant) = bytes;
}

uint16_t TREvariantTypeBinary::binarySize(const TREvariant& variant) const {
    // The 4 is the length prefix. Widening first keeps the sum from wrapping in 32 bits, where a
    // size near the maximum would come out tiny.
    return saturatedSize(uint64_t{object(variant).size()} + 4);
}

void TREvariantTypeBinary::toBinary(const TREvariant& variant, COLsink& sink) const {
    const COLsimpleBuffer& bytes = object(variant);
    writeRaw(sink, bytes.size());
    if (bytes.size() > 0) {
        sink.write(bytes.data(), bytes.size());
    }
}

void TREvariantTypeBinary::fromBinary(TREvariant& variant, COLsinkReading* reader) const {
    const uint32_t size = readRaw<uint32_t>(reader);
    // Grown as the bytes arrive: the length comes from the stream and may lie.
    COLsimpleBuffer bytes;
    unsigned char chunk[4096];
    for (uint32_t left = size; left > 0;) {
        // A length of 10000 is read as 4096, 4096 and 1808 bytes.
        const uint32_t count = left < sizeof chunk ? left : sizeof chunk;
        readExactly(reader, chunk, count);
        bytes.write(chunk, count);
        left -= count;
    }
    object(variant) = bytes;
}

int32_t TREvariantTypeBinary::compare(const TREvariant& a, const TREvariant& b) const {
    // Equality only: unequal buffers give 1 whichever comes first, so the result cannot be used
    // for sorting.
    return object(a) == object(b) ? 0 : 1;
}

bool TREvariantTypeBinary::isDefault(const TREvariant& variant) const { return object(variant).size() == 0; }

void TREvariantTypeBinary::accept(TREvariantVisitor& visitor, TREvariant& variant) const {
    visitor.visitBinary(variant);
}
