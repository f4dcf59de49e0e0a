// TREreferenceExpressionString.cpp - a string literal.
#include "TREreferenceExpressionString.h"

// Holds a string literal as a record; its text form is the string itself, with no quotes or
// escapes added.
TRE_RECORD_DEFINE(TREreferenceExpressionString, "TREreferenceExpressionString", false,
                  TREreferenceExpressionString_FIELDS)

void TREreferenceExpressionString::setString(const COLstring& text) { pMember->String = text; }

COLstring TREreferenceExpressionString::toXPath() const { return string(); }
