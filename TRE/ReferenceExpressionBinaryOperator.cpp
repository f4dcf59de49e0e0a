// ReferenceExpressionBinaryOperator.cpp - an expression with two operands.
#include "ReferenceExpressionBinaryOperator.h"
#include "TREvariant.h"

// Holds two operand expressions and gives derived operators the shared work on them: printing both
// around an operator, comparing their values, or fetching both as integers. Evaluation runs the
// left operand before the right, each into its own variant, with the same context, variables and
// context word. Printing goes the other way, right operand first.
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

// No spaces or brackets are added: with variable a on the left, index 5 on the right and the
// operator "=", the text is "5=$a".
COLstring ReferenceExpressionBinaryOperator::joinedRightFirst(const char* operatorText) const {
    return rightHandSide().toXPath() + operatorText + leftHandSide().toXPath();
}

int32_t ReferenceExpressionBinaryOperator::compareSides(TREinstance& context, TREvariableTable* pVariables,
                                                        std::uintptr_t contextWord) const {
    TREvariant left;
    TREvariant right;
    leftHandSide().evaluate(context, left, pVariables, contextWord);
    rightHandSide().evaluate(context, right, pVariables, contextWord);
    // The result is the left value compared with the right; swapping the two would turn the
    // ordering round.
    return left.compare(right);
}

void ReferenceExpressionBinaryOperator::integerSides(TREinstance& context, TREvariableTable* pVariables,
                                                     std::uintptr_t contextWord, uint32_t& left,
                                                     uint32_t& right) const {
    TREvariant leftValue;
    TREvariant rightValue;
    leftHandSide().evaluate(context, leftValue, pVariables, contextWord);
    rightHandSide().evaluate(context, rightValue, pVariables, contextWord);
    // integer() turns a null value into 0 and refuses every other kind.
    left = static_cast<uint32_t>(leftValue.integer());
    // The cast wraps negative values, so -1 becomes 4294967295. When this conversion throws, left
    // has already been assigned.
    right = static_cast<uint32_t>(rightValue.integer());
}
