// TREvariantTypeDateTime.h - the base type dateTime: an owned COLdateTime.
//
// The text form is "dd/mm/yyyy hh:mm:ss" (day first), "<null>" for a null date-time and
// "(invalid)" for an invalid one; "<null>" reads back as a null date-time. The binary form is a
// signed 32-bit count of seconds since 1970 in local time (-1 for a null date-time).
#pragma once

#include "COLdateTime.h"
#include "TREvariantTypeOwned.h"

class TREvariantTypeDateTime : public TREvariantTypeOwned<COLdateTime, &TREvariant::ValueWord::pDateTime> {
public:
    // The operations of TREvariantType for this base type; the rest are the base class's.

    EBaseType baseType() const override;
    const char* typeName() const override;
    COLstring toString(const TREvariant& variant) const override;
    void fromString(TREvariant& variant, const COLstring& text) const override;
    uint16_t binarySize(const TREvariant& variant) const override;
    void toBinary(const TREvariant& variant, COLsink& sink) const override;
    void fromBinary(TREvariant& variant, COLsinkReading* reader) const override;
    bool isDefault(const TREvariant& variant) const override;
    int32_t compare(const TREvariant& a, const TREvariant& b) const override;
    void accept(TREvariantVisitor& visitor, TREvariant& variant) const override;

protected:
    const char* emptyWordCondition() const override;
};
