// TREreferenceExpressionGreaterThanOrEqual.h - the operator "greater than or equal".
//
// Its operands are the inherited members.
#pragma once

#include "ReferenceExpressionBinaryOperator.h"

#define TREreferenceExpressionGreaterThanOrEqual_FIELDS(FIELD)

class TREreferenceExpressionGreaterThanOrEqual : public ReferenceExpressionBinaryOperator {
    TRE_RECORD(TREreferenceExpressionGreaterThanOrEqual, ReferenceExpressionBinaryOperator,
               TREreferenceExpressionGreaterThanOrEqual_FIELDS)
public:
    /// True when the left side compares greater or equal. Writes a boolean.
    void evaluate(TREinstance& context, TREvariant& result, TREvariableTable* pVariables,
                  std::uintptr_t contextWord) const override;
    /// ">=" alone: the operands are not printed.
    COLstring toXPath() const override;
};
