// TREreferenceExpressionGreaterThanOrEqual.cpp - the operator "greater than or equal".
#include "TREreferenceExpressionGreaterThanOrEqual.h"
#include "TREvariant.h"

// Turns the inherited three-way comparison of both sides into a boolean that is false for a
// negative outcome alone; different kinds compare as 1, so 5>='5' is true although 5='5' is false.
TRE_RECORD_DEFINE(TREreferenceExpressionGreaterThanOrEqual, "TREreferenceExpressionGreaterThanOrEqual", false,
                  TREreferenceExpressionGreaterThanOrEqual_FIELDS)

COLstring TREreferenceExpressionGreaterThanOrEqual::toXPath() const { return ">="; }

void TREreferenceExpressionGreaterThanOrEqual::evaluate(TREinstance& context, TREvariant& result,
                                                        TREvariableTable* pVariables,
                                                        std::uintptr_t contextWord) const {
    result.boolean() = compareSides(context, pVariables, contextWord) >= 0;
}
