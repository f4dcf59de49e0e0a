// TREreferenceExpressionEqual.h - the operator "equal".
//
// Its operands are the inherited members.
#pragma once

#include "ReferenceExpressionBinaryOperator.h"

#define TREreferenceExpressionEqual_FIELDS(FIELD)

class TREreferenceExpressionEqual : public ReferenceExpressionBinaryOperator {
    TRE_RECORD(TREreferenceExpressionEqual, ReferenceExpressionBinaryOperator,
               TREreferenceExpressionEqual_FIELDS)
public:
    /// True when the sides compare equal. Writes a boolean.
    void evaluate(TREinstance& context, TREvariant& result, TREvariableTable* pVariables,
                  std::uintptr_t contextWord) const override;
    /// The right operand's text, "=", then the left operand's text.
    COLstring toXPath() const override;
};
