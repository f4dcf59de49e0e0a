// ReferenceExpressionNotEqual.cpp - the operator "not equal".
#include "ReferenceExpressionNotEqual.h"

// Prints only its operator sign, although it inherits two operands and their joined printing.
TRE_RECORD_DEFINE(ReferenceExpressionNotEqual, "ReferenceExpressionNotEqual", false,
                  ReferenceExpressionNotEqual_FIELDS)

COLstring ReferenceExpressionNotEqual::toXPath() const { return "!="; }
