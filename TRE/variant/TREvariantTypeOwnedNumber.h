// TREvariantTypeOwnedNumber.h - the shared part of the 64-bit number types, held on the heap.
//
// largeInteger and double own one 8-byte number: the default is 0, the binary form is its bytes
// as they lie in memory. A concrete type adds its text forms, comparison and visit operation.
#pragma once

#include "TREvariantTypeOwned.h"

template <class Number, Number* TREvariant::ValueWord::*Member>
class TREvariantTypeOwnedNumber : public TREvariantTypeOwned<Number, Member> {
    using Base = TREvariantTypeOwned<Number, Member>;

public:
    uint16_t binarySize(const TREvariant&) const override { return sizeof(Number); }
    void toBinary(const TREvariant& variant, COLsink& sink) const override {
        Base::writeRaw(sink, Base::object(variant));
    }
    void fromBinary(TREvariant& variant, COLsinkReading* reader) const override {
        Base::object(variant) = Base::template readRaw<Number>(reader);
    }
    bool isDefault(const TREvariant& variant) const override { return Base::object(variant) == Number(0); }
};
