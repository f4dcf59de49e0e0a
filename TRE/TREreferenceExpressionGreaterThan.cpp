// TREreferenceExpressionGreaterThan.cpp - the operator "greater than".
#include "TREreferenceExpressionGreaterThan.h"

// Defines the record class of the "greater than" operator, whose text form is the bare sign.
TRE_RECORD_DEFINE(TREreferenceExpressionGreaterThan, "TREreferenceExpressionGreaterThan", false,
                  TREreferenceExpressionGreaterThan_FIELDS)

COLstring TREreferenceExpressionGreaterThan::toXPath() const { return ">"; }
