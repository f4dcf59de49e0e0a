// TREreferenceExpressionGreaterThanOrEqual.cpp - the operator "greater than or equal".
#include "TREreferenceExpressionGreaterThanOrEqual.h"

// Defines the record class of the "greater than or equal" operator; its empty field list adds no
// members to the base.
TRE_RECORD_DEFINE(TREreferenceExpressionGreaterThanOrEqual, "TREreferenceExpressionGreaterThanOrEqual", false,
                  TREreferenceExpressionGreaterThanOrEqual_FIELDS)

COLstring TREreferenceExpressionGreaterThanOrEqual::toXPath() const { return ">="; }
