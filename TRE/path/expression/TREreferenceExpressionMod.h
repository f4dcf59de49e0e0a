// TREreferenceExpressionMod.h - the remainder of two operands.
//
// Its operands are the inherited members.
#pragma once

#include "ReferenceExpressionBinaryOperator.h"

#define TREreferenceExpressionMod_FIELDS(FIELD)

class TREreferenceExpressionMod : public ReferenceExpressionBinaryOperator {
    TRE_RECORD(TREreferenceExpressionMod, ReferenceExpressionBinaryOperator, TREreferenceExpressionMod_FIELDS)
public:
    /// The remainder of the left side divided by the right, with the
    /// sign of the left side. Fails with "division by zero" (0x80000100) when the right side is 0;
    /// the most negative integer modulo -1 is 0. Writes an integer.
    void evaluate(TREinstance& context, TREvariant& result, TREvariableTable* pVariables,
                  std::uintptr_t contextWord) const override;
    /// "%" alone: the operands are not printed.
    COLstring toXPath() const override;
};
