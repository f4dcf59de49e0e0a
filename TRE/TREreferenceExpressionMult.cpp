// TREreferenceExpressionMult.cpp - the product of two operands.
#include "TREreferenceExpressionMult.h"
#include "TREvariant.h"

// Multiplies two operands as 32-bit integers: integerSides fills in both sides and evaluate stores
// their product in the result.
TRE_RECORD_DEFINE(TREreferenceExpressionMult, "TREreferenceExpressionMult", false,
                  TREreferenceExpressionMult_FIELDS)

COLstring TREreferenceExpressionMult::toXPath() const { return "*"; }

void TREreferenceExpressionMult::evaluate(TREinstance& context, TREvariant& result,
                                          TREvariableTable* pVariables, std::uintptr_t contextWord) const {
    uint32_t left = 0;
    uint32_t right = 0;
    integerSides(context, pVariables, contextWord, left, right);
    // The unsigned product wraps modulo 2^32, where signed overflow would be undefined: 65536 *
    // 65536 gives 0, and 0xFFFFFFFF * 2 gives 0xFFFFFFFE, stored as -2.
    result.integer() = static_cast<int32_t>(left * right);
}
