// TREvariantTypeInPlace.h - the shared part of the base types whose value lives in the value word.
//
// Boolean, tinyInteger, smallInteger, integer and float keep their value in one member of the
// variant's value word and need no allocation: the default is a word of 0 bits, clearing sets the
// word to 0, copying copies the member, and the binary form is the member's bytes as they lie in
// memory. A concrete type derives from it with its member and adds its text forms, comparison
// and visit operation.
#pragma once

#include "TREvariantType.h"

template <class Number, Number TREvariant::ValueWord::*Member>
class TREvariantTypeInPlace : public TREvariantType {
public:
    /// The whole word 0, which reads as 0, 0.0 or false.
    void initValue(TREvariant& variant) const override { value(variant).Word = 0; }
    uint16_t binarySize(const TREvariant&) const override { return sizeof(Number); }
    void toBinary(const TREvariant& variant, COLsink& sink) const override {
        writeRaw(sink, number(variant));
    }
    void fromBinary(TREvariant& variant, COLsinkReading* reader) const override {
        number(variant) = readRaw<Number>(reader);
    }
    void clearValue(TREvariant& variant) const override { value(variant).Word = 0; }
    void copyValue(TREvariant& target, const TREvariant& source) const override {
        number(target) = number(source);
    }
    bool isDefault(const TREvariant& variant) const override { return number(variant) == Number(0); }

protected:
    /// The variant's value.
    static Number& number(TREvariant& variant) { return value(variant).*Member; }
    static const Number& number(const TREvariant& variant) { return value(variant).*Member; }
};
