// TREreferenceExpressionLessThan.h - the operator "less than".
//
// Its operands are the inherited members.
#pragma once

#include "ReferenceExpressionBinaryOperator.h"

#define TREreferenceExpressionLessThan_FIELDS(FIELD)

class TREreferenceExpressionLessThan : public ReferenceExpressionBinaryOperator {
    TRE_RECORD(TREreferenceExpressionLessThan, ReferenceExpressionBinaryOperator,
               TREreferenceExpressionLessThan_FIELDS)
public:
    /// True when the left side compares less. Writes a boolean.
    void evaluate(TREinstance& context, TREvariant& result, TREvariableTable* pVariables,
                  std::uintptr_t contextWord) const override;
    /// "<" alone: the operands are not printed.
    COLstring toXPath() const override;
};
