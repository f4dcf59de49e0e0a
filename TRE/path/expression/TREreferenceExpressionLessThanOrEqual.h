// TREreferenceExpressionLessThanOrEqual.h - the operator "less than or equal".
//
// Its operands are the inherited members.
#pragma once

#include "ReferenceExpressionBinaryOperator.h"

#define TREreferenceExpressionLessThanOrEqual_FIELDS(FIELD)

class TREreferenceExpressionLessThanOrEqual : public ReferenceExpressionBinaryOperator {
    TRE_RECORD(TREreferenceExpressionLessThanOrEqual, ReferenceExpressionBinaryOperator,
               TREreferenceExpressionLessThanOrEqual_FIELDS)
public:
    /// True when the left side compares less or equal. Writes a boolean.
    void evaluate(TREinstance& context, TREvariant& result, TREvariableTable* pVariables,
                  std::uintptr_t contextWord) const override;
    /// "<=" alone: the operands are not printed.
    COLstring toXPath() const override;
};
