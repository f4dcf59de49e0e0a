// TREvariantTypeOwned.h - the shared part of the base types whose value lives on the heap.
//
// String, dateTime, largeInteger, double, binary and the two instance types keep their value in
// an object that the variant owns through its value word: the default is a new object made by
// the default constructor, clearing deletes it and sets the word to 0, and copying assigns the
// source's object to the target's (never sharing one object between two variants).
#pragma once

#include "COLerror.h"
#include "TREvariantType.h"

template <class Value, Value* TREvariant::ValueWord::*Member>
class TREvariantTypeOwned : public TREvariantType {
public:
    /// A new default object. Failed precondition (emptyWordCondition) when the word is not 0.
    void initValue(TREvariant& variant) const override {
        requireEmptyWord(variant, emptyWordCondition());
        value(variant).*Member = new Value();
    }
    void clearValue(TREvariant& variant) const override {
        delete (value(variant).*Member);
        value(variant).Word = 0;
    }
    void copyValue(TREvariant& target, const TREvariant& source) const override {
        object(target) = object(source);
    }

protected:
    /// The text of the precondition that initValue checks.
    virtual const char* emptyWordCondition() const { return "pVariant->Value.Integer == 0"; }
    /// The variant's object.
    static Value& object(TREvariant& variant) { return *(value(variant).*Member); }
    static const Value& object(const TREvariant& variant) { return *(value(variant).*Member); }
};
