// TREreferenceExpressionLessThan.cpp - the operator "less than".
#include "TREreferenceExpressionLessThan.h"
#include "TREvariant.h"

// Turns the inherited three-way comparison of both sides into a boolean that is true for a
// negative outcome; different kinds compare as 1, so 5<'5' and '5'<5 are both false.
TRE_RECORD_DEFINE(TREreferenceExpressionLessThan, "TREreferenceExpressionLessThan", false,
                  TREreferenceExpressionLessThan_FIELDS)

COLstring TREreferenceExpressionLessThan::toXPath() const { return "<"; }

void TREreferenceExpressionLessThan::evaluate(TREinstance& context, TREvariant& result,
                                              TREvariableTable* pVariables,
                                              std::uintptr_t contextWord) const {
    result.boolean() = compareSides(context, pVariables, contextWord) < 0;
}
