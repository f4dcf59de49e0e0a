// ReferenceStepVariable.cpp - the step to a variable of the binding.
#include "ReferenceStepVariable.h"
#include "COLerror.h"

// Resolves a stored name in the variable table that is handed over for one binding. The lookup
// sits in variableInstance, so that ReferenceStepVariableMember starts from the same one.
TRE_RECORD_DEFINE(ReferenceStepVariable, "ReferenceStepVariable", false, ReferenceStepVariable_FIELDS)

void ReferenceStepVariable::setVariableName(const COLstring& name) { pMember->VariableName = name; }

COLstring ReferenceStepVariable::toXPath() const { return "$" + variableName(); }

TREinstance* ReferenceStepVariable::bind(TREinstance&) {
    // TREreference binds through here when it was given no variable table, so a path with a "$"
    // step fails under TREreference::bind.
    throw COLerror("cannot bind to a variable with current binding method", __LINE__, __FILE__,
                   COL_ERROR_RESOURCE);
}

TREinstance* ReferenceStepVariable::bindWithVariables(TREinstance&, TREvariableTable* pVariables) {
    // The instance reached so far plays no part; the path goes on from the variable's own
    // instance.
    return &variableInstance(pVariables);
}

TREinstance& ReferenceStepVariable::variableInstance(TREvariableTable* pVariables) const {
    return TREvariableTable::known(pVariables, variableName());
}
