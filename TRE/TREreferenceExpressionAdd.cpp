// TREreferenceExpressionAdd.cpp - the sum of two operands.
#include "TREreferenceExpressionAdd.h"

TRE_RECORD_DEFINE(TREreferenceExpressionAdd, "TREreferenceExpressionAdd", false,
                  TREreferenceExpressionAdd_FIELDS)

COLstring TREreferenceExpressionAdd::toXPath() const { return joinedRightFirst("+"); }
