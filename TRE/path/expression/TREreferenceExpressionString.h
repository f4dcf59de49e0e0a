// TREreferenceExpressionString.h - a string literal.
//
// "String" is the literal's text.
#pragma once

#include "TREreferenceExpression.h"

#define TREreferenceExpressionString_FIELDS(FIELD) FIELD(COLstring, String, string)

class TREreferenceExpressionString : public TREreferenceExpression {
    TRE_RECORD(TREreferenceExpressionString, TREreferenceExpression, TREreferenceExpressionString_FIELDS)
public:
    /// The string "String".
    void evaluate(TREinstance& context, TREvariant& result, TREvariableTable* pVariables,
                  std::uintptr_t contextWord) const override;
    /// Assigns "String".
    void setString(const COLstring& text);
    /// "String" without quotes.
    COLstring toXPath() const override;
};
