// ReferenceExpressionFunction.h - the base of expressions defined as functions.
//
// The template language derives its functions' types from this one. Its type is registered by its
// first user, not at start-up.
#pragma once

#include "TREreferenceExpression.h"

#define ReferenceExpressionFunction_FIELDS(FIELD)

class ReferenceExpressionFunction : public TREreferenceExpression {
    TRE_RECORD(ReferenceExpressionFunction, TREreferenceExpression, ReferenceExpressionFunction_FIELDS)
public:
    /// The name of the record's type (the function's name) followed by "()".
    COLstring toXPath() const override;
};
