// TREreferenceExpressionPath.h - an expression that is a path.
//
// "Path" is the path whose instance the expression yields.
#pragma once

#include "TREreferenceExpression.h"

class TREreference;

#define TREreferenceExpressionPath_FIELDS(FIELD) FIELD(TREreference, Path, path)

class TREreferenceExpressionPath : public TREreferenceExpression {
    TRE_RECORD(TREreferenceExpressionPath, TREreferenceExpression, TREreferenceExpressionPath_FIELDS)
public:
    /// The text form of "Path" (TREreference::toXPath).
    COLstring toXPath() const override;
};
