// TREreferenceExpressionLessThan.cpp - the operator "less than".
#include "TREreferenceExpressionLessThan.h"

// Defines the record class of the "less than" operator, which adds no fields to its base.
TRE_RECORD_DEFINE(TREreferenceExpressionLessThan, "TREreferenceExpressionLessThan", false,
                  TREreferenceExpressionLessThan_FIELDS)

COLstring TREreferenceExpressionLessThan::toXPath() const { return "<"; }
