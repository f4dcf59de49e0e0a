// TREvariantTypeNull.cpp - the base type null: no value at all.
#include "TREvariantTypeNull.h"

#include "TREvariantVisitor.h"

// Implements a type without a value: setting the word to 0 is the one change made to a variant
// here, and the other operations return constants, do nothing or dispatch to the visitor.
void TREvariantTypeNull::initValue(TREvariant& variant) const { value(variant).Word = 0; }

TREvariantType::EBaseType TREvariantTypeNull::baseType() const { return TREvariantTypeEnum::eNull; }

const char* TREvariantTypeNull::typeName() const { return "null"; }

COLstring TREvariantTypeNull::toString(const TREvariant&) const { return COLstring(); }

void TREvariantTypeNull::fromString(TREvariant&, const COLstring&) const {}

uint16_t TREvariantTypeNull::binarySize(const TREvariant&) const { return 0; }

void TREvariantTypeNull::toBinary(const TREvariant&, COLsink&) const {}

// Takes no bytes, in step with binarySize 0, and never touches the reader, so a null one does no
// harm here.
void TREvariantTypeNull::fromBinary(TREvariant&, COLsinkReading*) const {}

// Nothing is owned, so there is nothing to delete, and initValue already left the word at 0.
void TREvariantTypeNull::clearValue(TREvariant&) const {}

void TREvariantTypeNull::copyValue(TREvariant&, const TREvariant&) const {}

int32_t TREvariantTypeNull::compare(const TREvariant&, const TREvariant&) const { return 0; }

bool TREvariantTypeNull::isDefault(const TREvariant&) const { return true; }

void TREvariantTypeNull::accept(TREvariantVisitor& visitor, TREvariant& variant) const {
    visitor.visitNull(variant);
}
