// ReferenceExpressionNotEqual.h - the operator "not equal".
//
// Its operands are the inherited members.
#pragma once

#include "ReferenceExpressionBinaryOperator.h"

#define ReferenceExpressionNotEqual_FIELDS(FIELD)

class ReferenceExpressionNotEqual : public ReferenceExpressionBinaryOperator {
    TRE_RECORD(ReferenceExpressionNotEqual, ReferenceExpressionBinaryOperator,
               ReferenceExpressionNotEqual_FIELDS)
public:
    /// True when the sides do not compare equal. Writes a boolean.
    void evaluate(TREinstance& context, TREvariant& result, TREvariableTable* pVariables,
                  std::uintptr_t contextWord) const override;
    /// "!=" alone: the operands are not printed.
    COLstring toXPath() const override;
};
