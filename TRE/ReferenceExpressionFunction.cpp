// ReferenceExpressionFunction.cpp - the base of expressions defined as functions.
#include "ReferenceExpressionFunction.h"

TRE_RECORD_DEFINE(ReferenceExpressionFunction, "ReferenceExpressionFunction", false,
                  ReferenceExpressionFunction_FIELDS)
