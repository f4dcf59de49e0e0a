// ReferenceExpressionBinaryOperator.cpp - an expression with two operands.
#include "ReferenceExpressionBinaryOperator.h"
#include "TREvariant.h"

// Holds the two operands of an expression and does the work operators share. Both sides are
// evaluated on the same instance, with the same variables and context word, into separate
// variants, which are then compared or read as integers.
TRE_RECORD_DEFINE(ReferenceExpressionBinaryOperator, "ReferenceExpressionBinaryOperator", false,
                  ReferenceExpressionBinaryOperator_FIELDS)

void ReferenceExpressionBinaryOperator::setRightHandSide(TREreferenceExpression* pExpression) {
    pMember->RightHandSide.setObject(pExpression);
}

void ReferenceExpressionBinaryOperator::setLeftHandSide(TREreferenceExpression* pExpression) {
    pMember->LeftHandSide.setObject(pExpression);
}

// Gives the member itself, not its value, so that an operand can be put in place through it.
TREcppMember<TREreferenceExpression>& ReferenceExpressionBinaryOperator::rightHandSideField() {
    return pMember->RightHandSide;
}

TREcppMember<TREreferenceExpression>& ReferenceExpressionBinaryOperator::leftHandSideField() {
    return pMember->LeftHandSide;
}

// The right operand's text comes first: right "2", left "1" and the operator "+" give "2+1".
COLstring ReferenceExpressionBinaryOperator::joinedRightFirst(const char* operatorText) const {
    return rightHandSide().toXPath() + operatorText + leftHandSide().toXPath();
}

void ReferenceExpressionBinaryOperator::evaluateSides(TREinstance& context, TREvariableTable* pVariables,
                                                      std::uintptr_t contextWord, TREvariant& left,
                                                      TREvariant& right) const {
    // Both sides are evaluated in this order, with no short cut on the left's value. An error from
    // the left passes on before the right is touched.
    leftHandSide().evaluate(context, left, pVariables, contextWord);
    rightHandSide().evaluate(context, right, pVariables, contextWord);
}

int32_t ReferenceExpressionBinaryOperator::compareSides(TREinstance& context, TREvariableTable* pVariables,
                                                        std::uintptr_t contextWord) const {
    TREvariant left;
    TREvariant right;
    evaluateSides(context, pVariables, contextWord, left, right);
    // The result is that of the left compared with the right, so swapping the two would reverse an
    // ordering.
    return left.compare(right);
}

ReferenceExpressionBinaryOperator::IntegerSides
ReferenceExpressionBinaryOperator::integerSides(TREinstance& context, TREvariableTable* pVariables,
                                                std::uintptr_t contextWord) const {
    // Starts out null, so a side that writes nothing counts as 0. The casts below wrap negative
    // values: -1 becomes 4294967295.
    TREvariant left;
    TREvariant right;
    evaluateSides(context, pVariables, contextWord, left, right);
    // integer() turns a null value into 0 and refuses every other kind; the braces read the left
    // first.
    return IntegerSides{static_cast<uint32_t>(left.integer()), static_cast<uint32_t>(right.integer())};
}
