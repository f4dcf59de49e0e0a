// ReferenceExpressionNotEqual.h - the operator "not equal".
//
// Its operands are the inherited members.
#pragma once

#include "ReferenceExpressionBinaryOperator.h"

#define ReferenceExpressionNotEqual_FIELDS(FIELD)

class ReferenceExpressionNotEqual : public ReferenceExpressionBinaryOperator {
    TRE_RECORD(ReferenceExpressionNotEqual, ReferenceExpressionBinaryOperator,
               ReferenceExpressionNotEqual_FIELDS)
};
