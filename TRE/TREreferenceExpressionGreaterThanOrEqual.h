// TREreferenceExpressionGreaterThanOrEqual.h - the operator "greater than or equal".
//
// Its operands are the inherited members.
#pragma once

#include "ReferenceExpressionBinaryOperator.h"

#define TREreferenceExpressionGreaterThanOrEqual_FIELDS(FIELD)

class TREreferenceExpressionGreaterThanOrEqual : public ReferenceExpressionBinaryOperator {
    TRE_RECORD(TREreferenceExpressionGreaterThanOrEqual, ReferenceExpressionBinaryOperator,
               TREreferenceExpressionGreaterThanOrEqual_FIELDS)
public:
    /// ">=" alone: the operands are not printed.
    COLstring toXPath() const override;
};
