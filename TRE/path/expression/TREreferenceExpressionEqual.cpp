// TREreferenceExpressionEqual.cpp - the operator "equal".
#include "TREreferenceExpressionEqual.h"
#include "TREvariant.h"

// Turns the inherited three-way comparison of both sides into a boolean that is true for 0 alone;
// with left a and right b, the text form reads b=a.
TRE_RECORD_DEFINE(TREreferenceExpressionEqual, "ReferenceExpressionEqual", false,
                  TREreferenceExpressionEqual_FIELDS)

COLstring TREreferenceExpressionEqual::toXPath() const { return joinedRightFirst("="); }

void TREreferenceExpressionEqual::evaluate(TREinstance& context, TREvariant& result,
                                           TREvariableTable* pVariables, std::uintptr_t contextWord) const {
    result.boolean() = compareSides(context, pVariables, contextWord) == 0;
}
