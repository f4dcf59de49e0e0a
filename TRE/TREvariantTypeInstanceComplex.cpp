// TREvariantTypeInstanceComplex.cpp - the base type complex: an owned TREinstanceComplex.
#include "TREvariantTypeInstanceComplex.h"

#include "COLerror.h"
#include "TREinstanceComplex.h"
#include "TREvariantVisitor.h"

// Lets a variant own a whole record through the pointer in its value word. initValue creates the
// record and clearValue deletes it; copying and comparing are passed on to the records themselves,
// so both variants must already be initialised. A record has no text or binary form at this level:
// toString gives a fixed word, and the conversions that would need the contents throw.
void TREvariantTypeInstanceComplex::initValue(TREvariant& variant) const {
    requireEmptyWord(variant, "pVariant->Value.pInstanceComplex == 0");
    TREinstanceComplex* instance = new TREinstanceComplex;
    value(variant).pInstanceComplex = instance;
    // Called after the pointer is stored, so the variant already holds the new record when the
    // hook runs and still owns it if the hook throws.
    onNewComplex(variant, *instance);
}

TREvariantType::EBaseType TREvariantTypeInstanceComplex::baseType() const {
    return TREvariantTypeEnum::eInstanceComplex;
}

const char* TREvariantTypeInstanceComplex::typeName() const { return "complex"; }

// The same word for every record; it cannot be read back, as fromString always throws.
COLstring TREvariantTypeInstanceComplex::toString(const TREvariant&) const { return "COMPLEX"; }

void TREvariantTypeInstanceComplex::fromString(TREvariant&, const COLstring&) const {
    throw COLerror("InstanceComplex from String Not Available", __LINE__, __FILE__, COL_ERROR_GENERAL);
}

// Even the size query throws, so a caller must handle records separately before asking for a size.
uint16_t TREvariantTypeInstanceComplex::binarySize(const TREvariant&) const {
    throw COLerror("Incorrect data type.", __LINE__, __FILE__, COL_ERROR_GENERAL);
}

void TREvariantTypeInstanceComplex::toBinary(const TREvariant&, COLsink&) const {
    throw COLerror("Incorrect data type(InstanceComplex).", __LINE__, __FILE__, COL_ERROR_GENERAL);
}

void TREvariantTypeInstanceComplex::fromBinary(TREvariant&, COLsinkReading*) const {
    throw COLerror("Incorrect data type(InstanceComplex).", __LINE__, __FILE__, COL_ERROR_GENERAL);
}

void TREvariantTypeInstanceComplex::clearValue(TREvariant& variant) const {
    delete value(variant).pInstanceComplex;
    // An empty word is what initValue requires, and it keeps a later clear from deleting the same
    // record twice.
    value(variant).Word = 0;
}

void TREvariantTypeInstanceComplex::copyValue(TREvariant& target, const TREvariant& source) const {
    // Copies into the record the target already owns. The pointer itself is not copied, as both
    // variants would then delete the same record.
    value(target).pInstanceComplex->copy(*value(source).pInstanceComplex);
}

int32_t TREvariantTypeInstanceComplex::compare(const TREvariant& a, const TREvariant& b) const {
    // Tells only equal (0) from different (1). The result is never negative, so it cannot serve as
    // a sort order.
    return value(a).pInstanceComplex->isEqual(*value(b).pInstanceComplex) ? 0 : 1;
}

// A record never counts as default, not even one just created by initValue.
bool TREvariantTypeInstanceComplex::isDefault(const TREvariant&) const { return false; }

void TREvariantTypeInstanceComplex::accept(TREvariantVisitor& visitor, TREvariant& variant) const {
    visitor.visitInstanceComplex(variant);
}
