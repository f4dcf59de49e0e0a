// TREreferenceExpressionMod.h - the remainder of two operands.
//
// Its operands are the inherited members.
#pragma once

#include "ReferenceExpressionBinaryOperator.h"

#define TREreferenceExpressionMod_FIELDS(FIELD)

class TREreferenceExpressionMod : public ReferenceExpressionBinaryOperator {
    TRE_RECORD(TREreferenceExpressionMod, ReferenceExpressionBinaryOperator, TREreferenceExpressionMod_FIELDS)
public:
    /// "%" alone: the operands are not printed.
    COLstring toXPath() const override;
};
