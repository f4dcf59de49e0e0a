// TREreferenceExpressionLessThanOrEqual.h - the operator "less than or equal".
//
// Its operands are the inherited members.
#pragma once

#include "ReferenceExpressionBinaryOperator.h"

#define TREreferenceExpressionLessThanOrEqual_FIELDS(FIELD)

class TREreferenceExpressionLessThanOrEqual : public ReferenceExpressionBinaryOperator {
    TRE_RECORD(TREreferenceExpressionLessThanOrEqual, ReferenceExpressionBinaryOperator,
               TREreferenceExpressionLessThanOrEqual_FIELDS)
public:
    /// "<=" alone: the operands are not printed.
    COLstring toXPath() const override;
};
