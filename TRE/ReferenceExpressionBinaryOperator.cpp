// ReferenceExpressionBinaryOperator.cpp - an expression with two operands.
#include "ReferenceExpressionBinaryOperator.h"

TRE_RECORD_DEFINE(ReferenceExpressionBinaryOperator, "ReferenceExpressionBinaryOperator", false,
                  ReferenceExpressionBinaryOperator_FIELDS)

void ReferenceExpressionBinaryOperator::setRightHandSide(TREreferenceExpression* pExpression) {
    pMember->RightHandSide.setObject(pExpression);
}

void ReferenceExpressionBinaryOperator::setLeftHandSide(TREreferenceExpression* pExpression) {
    pMember->LeftHandSide.setObject(pExpression);
}

TREcppMember<TREreferenceExpression>& ReferenceExpressionBinaryOperator::rightHandSideField() {
    return pMember->RightHandSide;
}

TREcppMember<TREreferenceExpression>& ReferenceExpressionBinaryOperator::leftHandSideField() {
    return pMember->LeftHandSide;
}

COLstring ReferenceExpressionBinaryOperator::joinedRightFirst(const char* operatorText) const {
    return rightHandSide().toXPath() + operatorText + leftHandSide().toXPath();
}
