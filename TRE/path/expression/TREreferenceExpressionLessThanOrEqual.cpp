// TREreferenceExpressionLessThanOrEqual.cpp - the operator "less than or equal".
#include "TREreferenceExpressionLessThanOrEqual.h"
#include "TREvariant.h"

// Turns the inherited three-way comparison of both sides into a boolean that is false for a
// positive outcome; different kinds compare as 1, so 5<='5' and '5'<=5 are both false.
TRE_RECORD_DEFINE(TREreferenceExpressionLessThanOrEqual, "TREreferenceExpressionLessThanOrEqual", false,
                  TREreferenceExpressionLessThanOrEqual_FIELDS)

COLstring TREreferenceExpressionLessThanOrEqual::toXPath() const { return "<="; }

void TREreferenceExpressionLessThanOrEqual::evaluate(TREinstance& context, TREvariant& result,
                                                     TREvariableTable* pVariables,
                                                     std::uintptr_t contextWord) const {
    result.boolean() = compareSides(context, pVariables, contextWord) <= 0;
}
