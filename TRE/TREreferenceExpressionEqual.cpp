// TREreferenceExpressionEqual.cpp - the operator "equal".
#include "TREreferenceExpressionEqual.h"

// Defines the equality expression's record type and its text form, the operands joined by "=",
// right one first.
TRE_RECORD_DEFINE(TREreferenceExpressionEqual, "ReferenceExpressionEqual", false,
                  TREreferenceExpressionEqual_FIELDS)

COLstring TREreferenceExpressionEqual::toXPath() const { return joinedRightFirst("="); }
