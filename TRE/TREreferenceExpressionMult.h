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
    /// "*" alone: the operands are not printed.
    COLstring toXPath() const override;
};
