// ReferenceExpressionVariable.h - an expression that names a variable.
//
// "VariableName" is held without the leading "$".
#pragma once

#include "TREreferenceExpression.h"

#define ReferenceExpressionVariable_FIELDS(FIELD) FIELD(COLstring, VariableName, variableName)

class ReferenceExpressionVariable : public TREreferenceExpression {
    TRE_RECORD(ReferenceExpressionVariable, TREreferenceExpression, ReferenceExpressionVariable_FIELDS)
public:
    /// A copy of the value, with its type, of the simple instance stored under "VariableName".
    /// Fails with "unknown variable name " and the name (0x80000500) when the table has none
    /// (no table counts as an empty one), and the precondition
    /// "pVariableValue->classType() == eSimple" for a record or vector.
    void evaluate(TREinstance& context, TREvariant& result, TREvariableTable* pVariables,
                  std::uintptr_t contextWord) const override;
    /// Assigns "VariableName".
    void setVariableName(const COLstring& name);
    /// "$" followed by "VariableName".
    COLstring toXPath() const override;
};
