// TREreferenceExpressionGreaterThan.cpp - the operator "greater than".
#include "TREreferenceExpressionGreaterThan.h"
#include "TREvariant.h"

// Turns the inherited three-way comparison of both sides into a boolean that is true for a
// positive outcome; different kinds compare as 1, so 5>'5' and '5'>5 are both true.
TRE_RECORD_DEFINE(TREreferenceExpressionGreaterThan, "TREreferenceExpressionGreaterThan", false,
                  TREreferenceExpressionGreaterThan_FIELDS)

COLstring TREreferenceExpressionGreaterThan::toXPath() const { return ">"; }

void TREreferenceExpressionGreaterThan::evaluate(TREinstance& context, TREvariant& result,
                                                 TREvariableTable* pVariables,
                                                 std::uintptr_t contextWord) const {
    result.boolean() = compareSides(context, pVariables, contextWord) > 0;
}
