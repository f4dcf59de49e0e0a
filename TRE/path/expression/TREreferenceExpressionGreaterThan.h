// TREreferenceExpressionGreaterThan.h - the operator "greater than".
//
// Its operands are the inherited members.
#pragma once

#include "ReferenceExpressionBinaryOperator.h"

#define TREreferenceExpressionGreaterThan_FIELDS(FIELD)

class TREreferenceExpressionGreaterThan : public ReferenceExpressionBinaryOperator {
    TRE_RECORD(TREreferenceExpressionGreaterThan, ReferenceExpressionBinaryOperator,
               TREreferenceExpressionGreaterThan_FIELDS)
public:
    /// True when the left side compares greater. Writes a boolean.
    void evaluate(TREinstance& context, TREvariant& result, TREvariableTable* pVariables,
                  std::uintptr_t contextWord) const override;
    /// ">" alone: the operands are not printed.
    COLstring toXPath() const override;
};
