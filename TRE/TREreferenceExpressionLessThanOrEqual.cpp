// TREreferenceExpressionLessThanOrEqual.cpp - the operator "less than or equal".
#include "TREreferenceExpressionLessThanOrEqual.h"

TRE_RECORD_DEFINE(TREreferenceExpressionLessThanOrEqual, "TREreferenceExpressionLessThanOrEqual", false,
                  TREreferenceExpressionLessThanOrEqual_FIELDS)

COLstring TREreferenceExpressionLessThanOrEqual::toXPath() const { return "<="; }
