// ReferenceStepVariable.h - the step to a variable of the binding.
//
// "VariableName" is held without the leading "$".
#pragma once

#include "TREreferenceStep.h"

#define ReferenceStepVariable_FIELDS(FIELD) FIELD(COLstring, VariableName, variableName)

class ReferenceStepVariable : public TREreferenceStep {
    TRE_RECORD(ReferenceStepVariable, TREreferenceStep, ReferenceStepVariable_FIELDS)
public:
    /// Assigns "VariableName" (without the "$").
    void setVariableName(const COLstring& name);
    /// "$" followed by "VariableName".
    COLstring toXPath() const override;
};
