// ReferenceExpressionNotEqual.cpp - the operator "not equal".
#include "ReferenceExpressionNotEqual.h"
#include "TREvariant.h"

// Turns the inherited three-way comparison of both sides into a boolean that is true for any
// nonzero outcome; sides of different kinds compare as 1, so 5!='5' is true.
TRE_RECORD_DEFINE(ReferenceExpressionNotEqual, "ReferenceExpressionNotEqual", false,
                  ReferenceExpressionNotEqual_FIELDS)

COLstring ReferenceExpressionNotEqual::toXPath() const { return "!="; }

void ReferenceExpressionNotEqual::evaluate(TREinstance& context, TREvariant& result,
                                           TREvariableTable* pVariables, std::uintptr_t contextWord) const {
    result.boolean() = compareSides(context, pVariables, contextWord) != 0;
}
