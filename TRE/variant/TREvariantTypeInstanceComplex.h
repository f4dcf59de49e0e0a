// TREvariantTypeInstanceComplex.h - the base type complex: an owned TREinstanceComplex.
//
// The default value is a new empty record, for which the variant's onNewComplex hook is called.
// The text form is "COMPLEX" and cannot be read back; there is no binary form. Two records
// compare 0 when they are equal (isEqual), else 1.
#pragma once

#include "TREinstanceComplex.h"
#include "TREvariantTypeOwnedInstance.h"

class TREvariantTypeInstanceComplex
    : public TREvariantTypeOwnedInstance<TREinstanceComplex, &TREvariant::ValueWord::pInstanceComplex> {
public:
    // The operations of TREvariantType for this base type; the rest are the base class's.

    EBaseType baseType() const override;
    const char* typeName() const override;
    COLstring toString(const TREvariant& variant) const override;
    /// A new empty record, then the variant's onNewComplex hook.
    void initValue(TREvariant& variant) const override;
    void fromString(TREvariant& variant, const COLstring& text) const override;
    uint16_t binarySize(const TREvariant& variant) const override;
    void toBinary(const TREvariant& variant, COLsink& sink) const override;
    void fromBinary(TREvariant& variant, COLsinkReading* reader) const override;
    void accept(TREvariantVisitor& visitor, TREvariant& variant) const override;

protected:
    const char* emptyWordCondition() const override;
};
