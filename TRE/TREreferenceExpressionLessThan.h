// TREreferenceExpressionLessThan.h - the operator "less than".
//
// Its operands are the inherited members.
#pragma once

#include "ReferenceExpressionBinaryOperator.h"

#define TREreferenceExpressionLessThan_FIELDS(FIELD)

class TREreferenceExpressionLessThan : public ReferenceExpressionBinaryOperator {
    TRE_RECORD(TREreferenceExpressionLessThan, ReferenceExpressionBinaryOperator,
               TREreferenceExpressionLessThan_FIELDS)
public:
    /// "<" alone: the operands are not printed.
    COLstring toXPath() const override;
};
