// TREreferenceExpressionString.cpp - a string literal.
#include "TREreferenceExpressionString.h"
#include "TREvariant.h"

// Implements an expression that yields its stored text: evaluation uses neither context, variables
// nor context word, so the result is the same wherever it is evaluated.
TRE_RECORD_DEFINE(TREreferenceExpressionString, "TREreferenceExpressionString", false,
                  TREreferenceExpressionString_FIELDS)

void TREreferenceExpressionString::setString(const COLstring& text) { pMember->String = text; }

COLstring TREreferenceExpressionString::toXPath() const { return string(); }

void TREreferenceExpressionString::evaluate(TREinstance&, TREvariant& result, TREvariableTable*,
                                            std::uintptr_t) const {
    result.string() = string();
}
