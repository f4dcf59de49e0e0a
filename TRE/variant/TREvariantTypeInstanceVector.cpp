// TREvariantTypeInstanceVector.cpp - the base type collection: an owned TREinstanceVector.
#include "TREvariantTypeInstanceVector.h"

#include "COLerror.h"
#include "TREinstanceVector.h"
#include "TREvariantVisitor.h"

// Gives a variant a collection of its own, allocated by the base class and then announced through
// the variant's hook. Conversions from text and to or from bytes all throw, and the text form is a
// fixed label that tells nothing about the contents. Copying, comparing and clearing are inherited
// and use the same owned object.
void TREvariantTypeInstanceVector::initValue(TREvariant& variant) const {
    TREvariantTypeOwned::initValue(variant);
    // The hook receives a reference to the object itself, so the allocation above has to come
    // first.
    onNewVector(variant, object(variant));
}

TREvariantType::EBaseType TREvariantTypeInstanceVector::baseType() const {
    return TREvariantTypeEnum::eInstanceVector;
}

const char* TREvariantTypeInstanceVector::typeName() const { return "collection"; }

COLstring TREvariantTypeInstanceVector::toString(const TREvariant&) const { return "VECTOR"; }

// Neither argument is read: every text is refused, even the label that toString returns, and the
// collection is left unchanged.
void TREvariantTypeInstanceVector::fromString(TREvariant&, const COLstring&) const {
    throw COLerror("InstanceVector from String Not Available", __LINE__, __FILE__, COL_ERROR_GENERAL);
}

uint16_t TREvariantTypeInstanceVector::binarySize(const TREvariant&) const {
    throw COLerror("Incorrect data type.", __LINE__, __FILE__, COL_ERROR_GENERAL);
}

void TREvariantTypeInstanceVector::toBinary(const TREvariant&, COLsink&) const {
    throw COLerror("Incorrect data type.", __LINE__, __FILE__, COL_ERROR_GENERAL);
}

// Throws without using the reader, so no bytes are consumed.
void TREvariantTypeInstanceVector::fromBinary(TREvariant&, COLsinkReading*) const {
    throw COLerror("Incorrect data type.", __LINE__, __FILE__, COL_ERROR_GENERAL);
}

void TREvariantTypeInstanceVector::accept(TREvariantVisitor& visitor, TREvariant& variant) const {
    visitor.visitInstanceVector(variant);
}

const char* TREvariantTypeInstanceVector::emptyWordCondition() const {
    return "pVariant->Value.pInstanceVector == 0";
}
