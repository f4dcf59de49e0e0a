// TREreferenceExpressionAdd.h - the sum of two operands.
//
// Its operands are the inherited members.
#pragma once

#include "ReferenceExpressionBinaryOperator.h"

#define TREreferenceExpressionAdd_FIELDS(FIELD)

class TREreferenceExpressionAdd : public ReferenceExpressionBinaryOperator {
    TRE_RECORD(TREreferenceExpressionAdd, ReferenceExpressionBinaryOperator, TREreferenceExpressionAdd_FIELDS)
public:
    /// The right operand's text, "+", then the left operand's text.
    COLstring toXPath() const override;
};
