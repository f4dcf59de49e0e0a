// ReferenceExpressionVariable.cpp - an expression that names a variable.
#include "ReferenceExpressionVariable.h"
#include "COLerror.h"
#include "TREinstanceSimple.h"

// Looks a name up in the caller's variable table at each evaluation and copies out the value
// found, so the expression itself holds just the name.
TRE_RECORD_DEFINE(ReferenceExpressionVariable, "ReferenceExpressionVariable", false,
                  ReferenceExpressionVariable_FIELDS)

void ReferenceExpressionVariable::setVariableName(const COLstring& name) { pMember->VariableName = name; }

COLstring ReferenceExpressionVariable::toXPath() const { return "$" + variableName(); }

void ReferenceExpressionVariable::evaluate(TREinstance&, TREvariant& result, TREvariableTable* pVariables,
                                           std::uintptr_t) const {
    // The lookup throws for a missing name, so this pointer is not null.
    TREinstance* pVariableValue = &TREvariableTable::known(pVariables, variableName());
    // Must precede the cast below, which is unchecked.
    COL_PRECONDITION(pVariableValue->classType() == eSimple);
    result = static_cast<TREinstanceSimple*>(pVariableValue)->value();
}
