// TREvariantTypeInstanceComplex.cpp - the base type complex: an owned TREinstanceComplex.
#include "TREvariantTypeInstanceComplex.h"

#include "COLerror.h"
#include "TREinstanceComplex.h"
#include "TREvariantVisitor.h"

// Gives a variant a record of its own and refuses every text or byte conversion into or out of it
// except a fixed label. Creation runs in two steps, the base class's allocation and then the
// variant's hook; copying, comparing and clearing are inherited and work on the same owned record.
void TREvariantTypeInstanceComplex::initValue(TREvariant& variant) const {
    TREvariantTypeOwned::initValue(variant);
    // Must follow the base call: object() dereferences the pointer that call has just stored in
    // the value word.
    onNewComplex(variant, object(variant));
}

TREvariantType::EBaseType TREvariantTypeInstanceComplex::baseType() const {
    return TREvariantTypeEnum::eInstanceComplex;
}

const char* TREvariantTypeInstanceComplex::typeName() const { return "complex"; }

COLstring TREvariantTypeInstanceComplex::toString(const TREvariant&) const { return "COMPLEX"; }

// Throws before touching the variant, so the record it owns stays as it was.
void TREvariantTypeInstanceComplex::fromString(TREvariant&, const COLstring&) const {
    throw COLerror("InstanceComplex from String Not Available", __LINE__, __FILE__, COL_ERROR_GENERAL);
}

// Throws rather than returning 0, since 0 is the valid size of a null value.
uint16_t TREvariantTypeInstanceComplex::binarySize(const TREvariant&) const {
    throw COLerror("Incorrect data type.", __LINE__, __FILE__, COL_ERROR_GENERAL);
}

void TREvariantTypeInstanceComplex::toBinary(const TREvariant&, COLsink&) const {
    throw COLerror("Incorrect data type(InstanceComplex).", __LINE__, __FILE__, COL_ERROR_GENERAL);
}

void TREvariantTypeInstanceComplex::fromBinary(TREvariant&, COLsinkReading*) const {
    throw COLerror("Incorrect data type(InstanceComplex).", __LINE__, __FILE__, COL_ERROR_GENERAL);
}

void TREvariantTypeInstanceComplex::accept(TREvariantVisitor& visitor, TREvariant& variant) const {
    visitor.visitInstanceComplex(variant);
}

// Reached through the virtual call in the base initValue, which passes this text to its check that
// the word is still 0.
const char* TREvariantTypeInstanceComplex::emptyWordCondition() const {
    return "pVariant->Value.pInstanceComplex == 0";
}
