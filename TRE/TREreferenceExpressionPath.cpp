// TREreferenceExpressionPath.cpp - an expression that is a path.
#include "TREreferenceExpressionPath.h"
#include "TREreference.h"

TRE_RECORD_DEFINE(TREreferenceExpressionPath, "TREreferenceExpressionPath", false,
                  TREreferenceExpressionPath_FIELDS)

COLstring TREreferenceExpressionPath::toXPath() const { return path().toXPath(); }
