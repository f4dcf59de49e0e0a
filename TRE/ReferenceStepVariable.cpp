// ReferenceStepVariable.cpp - the step to a variable of the binding.
#include "ReferenceStepVariable.h"

TRE_RECORD_DEFINE(ReferenceStepVariable, "ReferenceStepVariable", false, ReferenceStepVariable_FIELDS)

void ReferenceStepVariable::setVariableName(const COLstring& name) { pMember->VariableName = name; }

COLstring ReferenceStepVariable::toXPath() const { return "$" + variableName(); }
