// ReferenceExpressionIndex.h - an expression that selects a position.
//
// "Index" is the position.
#pragma once

#include "TREreferenceExpression.h"

#define ReferenceExpressionIndex_FIELDS(FIELD) FIELD(unsigned int, Index, index)

class ReferenceExpressionIndex : public TREreferenceExpression {
    TRE_RECORD(ReferenceExpressionIndex, TREreferenceExpression, ReferenceExpressionIndex_FIELDS)
public:
    /// Assigns "Index".
    void setIndex(unsigned int index);
    /// "Index" in decimal.
    COLstring toXPath() const override;
};
