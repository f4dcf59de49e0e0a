// TREvariantTypeInstanceVector.cpp - the base type collection: an owned TREinstanceVector.
#include "TREvariantTypeInstanceVector.h"

#include "COLerror.h"
#include "TREinstanceVector.h"
#include "TREvariantVisitor.h"

// Lets a variant own a collection through the pointer in its value word, with the same life cycle
// as a record: initValue creates it, clearValue deletes it, and copy and compare need both sides
// initialised. The work on the contents is left to TREinstanceVector. Conversion from text and the
// binary operations throw, since a collection is not handled as a single value here.
void TREvariantTypeInstanceVector::initValue(TREvariant& variant) const {
    // Checked before the allocation, because storing a new pointer over one still in use would
    // leak the old collection.
    requireEmptyWord(variant, "pVariant->Value.pInstanceVector == 0");
    TREinstanceVector* instance = new TREinstanceVector;
    value(variant).pInstanceVector = instance;
    // The hook gets a variant that already points to the new collection, so the order of these two
    // lines matters.
    onNewVector(variant, *instance);
}

TREvariantType::EBaseType TREvariantTypeInstanceVector::baseType() const {
    return TREvariantTypeEnum::eInstanceVector;
}

const char* TREvariantTypeInstanceVector::typeName() const { return "collection"; }

// A fixed marker that says nothing about the elements or their number.
COLstring TREvariantTypeInstanceVector::toString(const TREvariant&) const { return "VECTOR"; }

void TREvariantTypeInstanceVector::fromString(TREvariant&, const COLstring&) const {
    throw COLerror("InstanceVector from String Not Available", __LINE__, __FILE__, COL_ERROR_GENERAL);
}

uint16_t TREvariantTypeInstanceVector::binarySize(const TREvariant&) const {
    throw COLerror("Incorrect data type.", __LINE__, __FILE__, COL_ERROR_GENERAL);
}

void TREvariantTypeInstanceVector::toBinary(const TREvariant&, COLsink&) const {
    throw COLerror("Incorrect data type.", __LINE__, __FILE__, COL_ERROR_GENERAL);
}

void TREvariantTypeInstanceVector::fromBinary(TREvariant&, COLsinkReading*) const {
    throw COLerror("Incorrect data type.", __LINE__, __FILE__, COL_ERROR_GENERAL);
}

void TREvariantTypeInstanceVector::clearValue(TREvariant& variant) const {
    delete value(variant).pInstanceVector;
    // Without this the word would keep the address of the deleted collection, and the next clear
    // would delete it again.
    value(variant).Word = 0;
}

void TREvariantTypeInstanceVector::copyValue(TREvariant& target, const TREvariant& source) const {
    // The target keeps its own collection and takes over the contents through copy, so each
    // variant still deletes a separate object.
    value(target).pInstanceVector->copy(*value(source).pInstanceVector);
}

int32_t TREvariantTypeInstanceVector::compare(const TREvariant& a, const TREvariant& b) const {
    // Reports 0 for equal and 1 for different, whichever side is larger, so it supports equality
    // tests but not sorting.
    return value(a).pInstanceVector->isEqual(*value(b).pInstanceVector) ? 0 : 1;
}

// Holds for an empty collection too: the contents are not looked at.
bool TREvariantTypeInstanceVector::isDefault(const TREvariant&) const { return false; }

void TREvariantTypeInstanceVector::accept(TREvariantVisitor& visitor, TREvariant& variant) const {
    visitor.visitInstanceVector(variant);
}
