// ReferenceStepVariable.h - the step to a variable of the binding.
//
// "VariableName" is held without the leading "$". The step leads to the instance stored under
// that name in the variables of a binding; plain binding has no variables and refuses it.
#pragma once

#include "TREreferenceStep.h"

#define ReferenceStepVariable_FIELDS(FIELD) FIELD(COLstring, VariableName, variableName)

class ReferenceStepVariable : public TREreferenceStep {
    TRE_RECORD(ReferenceStepVariable, TREreferenceStep, ReferenceStepVariable_FIELDS)
public:
    /// Assigns "VariableName" (without the "$").
    void setVariableName(const COLstring& name);

    /// Fails with "cannot bind to a variable with current binding method" (0x80000500).
    TREinstance* bind(TREinstance& instance) override;
    /// The instance stored under "VariableName", whatever its kind (variableInstance).
    TREinstance* bindWithVariables(TREinstance& instance, TREvariableTable* pVariables) override;
    /// "$" followed by "VariableName".
    COLstring toXPath() const override;

protected:
    /// The instance stored under "VariableName". Fails with "unknown variable name " and the
    /// name (0x80000500) when there is none; no table counts as an empty one.
    TREinstance& variableInstance(TREvariableTable* pVariables) const;
};
