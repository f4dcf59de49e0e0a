// TREreferenceExpressionMult.h - the product of two operands.
//
// Its operands are the inherited members.
#pragma once

#include "ReferenceExpressionBinaryOperator.h"

#define TREreferenceExpressionMult_FIELDS(FIELD)

class TREreferenceExpressionMult : public ReferenceExpressionBinaryOperator {
    TRE_RECORD(TREreferenceExpressionMult, ReferenceExpressionBinaryOperator,
               TREreferenceExpressionMult_FIELDS)
public:
    /// The product of the sides, wrapping in 32 bits. Writes an integer.
    void evaluate(TREinstance& context, TREvariant& result, TREvariableTable* pVariables,
                  std::uintptr_t contextWord) const override;
    /// "*" alone: the operands are not printed.
    COLstring toXPath() const override;
};
