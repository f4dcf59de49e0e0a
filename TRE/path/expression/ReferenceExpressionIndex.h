// ReferenceExpressionIndex.h - an expression that selects a position.
//
// "Index" is the position.
#pragma once

#include "TREreferenceExpression.h"

#define ReferenceExpressionIndex_FIELDS(FIELD) FIELD(unsigned int, Index, index)

class ReferenceExpressionIndex : public TREreferenceExpression {
    TRE_RECORD(ReferenceExpressionIndex, TREreferenceExpression, ReferenceExpressionIndex_FIELDS)
public:
    /// The integer "Index" (a number above 2147483647 reads negative).
    void evaluate(TREinstance& context, TREvariant& result, TREvariableTable* pVariables,
                  std::uintptr_t contextWord) const override;
    /// pCurrent's child at "Index" counted from 0 (TREinstance::bindChildIndex), or null; a value
    /// fails with its binding error. Null for no pCurrent.
    TREinstance* bindChild(TREinstance* pCurrent, TREinstance& start) const override;
    /// Assigns "Index".
    void setIndex(unsigned int index);
    /// "Index" in decimal.
    COLstring toXPath() const override;
};
