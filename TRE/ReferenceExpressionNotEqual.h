// ReferenceExpressionNotEqual.h - the operator "not equal".
//
// Its operands are the inherited members.
#pragma once

#include "ReferenceExpressionBinaryOperator.h"

#define ReferenceExpressionNotEqual_FIELDS(FIELD)

class ReferenceExpressionNotEqual : public ReferenceExpressionBinaryOperator {
    TRE_RECORD(ReferenceExpressionNotEqual, ReferenceExpressionBinaryOperator,
               ReferenceExpressionNotEqual_FIELDS)
public:
    /// "!=" alone: the operands are not printed.
    COLstring toXPath() const override;
};
