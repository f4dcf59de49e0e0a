// ReferenceExpressionVariable.cpp - an expression that names a variable.
#include "ReferenceExpressionVariable.h"

// Stores a variable's name and prints it behind a "$", which is added unconditionally: "x" gives
// "$x", "$x" gives "$$x".
TRE_RECORD_DEFINE(ReferenceExpressionVariable, "ReferenceExpressionVariable", false,
                  ReferenceExpressionVariable_FIELDS)

void ReferenceExpressionVariable::setVariableName(const COLstring& name) { pMember->VariableName = name; }

COLstring ReferenceExpressionVariable::toXPath() const { return "$" + variableName(); }
