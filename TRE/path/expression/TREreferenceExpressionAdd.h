// TREreferenceExpressionAdd.h - the sum of two operands.
//
// Its operands are the inherited members.
#pragma once

#include "ReferenceExpressionBinaryOperator.h"

#define TREreferenceExpressionAdd_FIELDS(FIELD)

class TREreferenceExpressionAdd : public ReferenceExpressionBinaryOperator {
    TRE_RECORD(TREreferenceExpressionAdd, ReferenceExpressionBinaryOperator, TREreferenceExpressionAdd_FIELDS)
public:
    /// The sum of the sides, wrapping in 32 bits. Writes an integer.
    void evaluate(TREinstance& context, TREvariant& result, TREvariableTable* pVariables,
                  std::uintptr_t contextWord) const override;
    /// The right operand's text, "+", then the left operand's text.
    COLstring toXPath() const override;
};
