// ReferenceExpressionFunction.cpp - the base of expressions defined as functions.
#include "ReferenceExpressionFunction.h"

TRE_RECORD_DEFINE(ReferenceExpressionFunction, "ReferenceExpressionFunction", false,
                  ReferenceExpressionFunction_FIELDS)

COLstring ReferenceExpressionFunction::toXPath() const { return COLstring(instance().type().name()) + "()"; }
