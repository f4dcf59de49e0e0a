// ReferenceExpressionBinaryOperator.h - an expression with two operands.
//
// The right-hand side is member 0 and the left-hand side member 1, the order of the stored form.
// Each side owns the expression set into it and deletes it when another replaces it.
#pragma once

#include "TREreferenceExpression.h"

#define ReferenceExpressionBinaryOperator_FIELDS(FIELD)                                                      \
    FIELD(TREreferenceExpression, RightHandSide, rightHandSide)                                              \
    FIELD(TREreferenceExpression, LeftHandSide, leftHandSide)

class ReferenceExpressionBinaryOperator : public TREreferenceExpression {
    TRE_RECORD(ReferenceExpressionBinaryOperator, TREreferenceExpression,
               ReferenceExpressionBinaryOperator_FIELDS)
public:
    /// Sets the right-hand side and owns it, deleting the previous one.
    void setRightHandSide(TREreferenceExpression* pExpression);
    /// Sets the left-hand side and owns it, deleting the previous one.
    void setLeftHandSide(TREreferenceExpression* pExpression);
    /// The member fields of the sides, into which the parser stores the operands it makes.
    TREcppMember<TREreferenceExpression>& rightHandSideField();
    TREcppMember<TREreferenceExpression>& leftHandSideField();

protected:
    /// The right operand's text, the operator, then the left operand's text.
    COLstring joinedRightFirst(const char* operatorText) const;
};
