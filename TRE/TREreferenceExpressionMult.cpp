// TREreferenceExpressionMult.cpp - the product of two operands.
#include "TREreferenceExpressionMult.h"

TRE_RECORD_DEFINE(TREreferenceExpressionMult, "TREreferenceExpressionMult", false,
                  TREreferenceExpressionMult_FIELDS)

COLstring TREreferenceExpressionMult::toXPath() const { return "*"; }
