// ReferenceExpressionVariable.h - an expression that names a variable.
//
// "VariableName" is held without the leading "$".
#pragma once

#include "TREreferenceExpression.h"

#define ReferenceExpressionVariable_FIELDS(FIELD) FIELD(COLstring, VariableName, variableName)

class ReferenceExpressionVariable : public TREreferenceExpression {
    TRE_RECORD(ReferenceExpressionVariable, TREreferenceExpression, ReferenceExpressionVariable_FIELDS)
public:
    /// Assigns "VariableName".
    void setVariableName(const COLstring& name);
    /// "$" followed by "VariableName".
    COLstring toXPath() const override;
};
