// TREreferenceElement.h - one element of a reference path: a step and an optional expression.
//
// The element owns the step and the expression set into it; setting another deletes the previous
// one. "step" fails "pValue != 0" while the element has no step; "expression" is null while it has
// no expression (its member then has the abstract type "ReferenceExpression").
#pragma once

#include "TREcppRecord.h"

class TREreferenceExpression;
class TREreferenceStep;

#define TREreferenceElement_FIELDS(FIELD)                                                                    \
    FIELD(TREreferenceStep, Step, step)                                                                      \
    FIELD(TREreferenceExpression, Expression, expressionValue)

class TREreferenceElement : public TREcppClass {
    TRE_RECORD(TREreferenceElement, TREcppClass, TREreferenceElement_FIELDS)
public:
    /// Makes the step the element's own, deleting the previous one.
    void setStep(TREreferenceStep* pStep);
    /// The expression, or null when the element has none.
    TREreferenceExpression* expression() const;
    /// Makes the expression the element's own, deleting the previous one.
    void setExpressionObject(TREreferenceExpression* pExpression);
    /// Parses the text (TREparseReferenceExpression) into the element's expression, replacing
    /// the previous one. A failure leaves the partly built expression in place.
    void setExpression(const char* text);
};
