// TREreferenceExpressionMod.cpp - the remainder of two operands.
#include "TREreferenceExpressionMod.h"

TRE_RECORD_DEFINE(TREreferenceExpressionMod, "TREreferenceExpressionMod", false,
                  TREreferenceExpressionMod_FIELDS)

COLstring TREreferenceExpressionMod::toXPath() const { return "%"; }
