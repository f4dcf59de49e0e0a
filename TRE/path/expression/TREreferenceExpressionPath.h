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
    /// A copy of the value, with its type, of the simple instance that "Path" reaches from the
    /// context in plain binding (TREreference::bind: no variables, context word 0). Fails with
    /// "can't bind to " or "bound value in expression must be of a simple type ", each followed
    /// by the text form (0x80000100), when it reaches nothing or a record or vector.
    void evaluate(TREinstance& context, TREvariant& result, TREvariableTable* pVariables,
                  std::uintptr_t contextWord) const override;
    /// The text form of "Path" (TREreference::toXPath).
    COLstring toXPath() const override;
};
