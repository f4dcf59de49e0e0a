// ReferenceExpressionBinaryOperator.h - an expression with two operands.
//
// The right-hand side is member 0 and the left-hand side member 1, the order of the stored form.
// Each side owns the expression set into it and deletes it when another replaces it. A bare
// operator evaluates to nothing (the result stays as it was); the comparisons and the arithmetic
// derived from it evaluate both sides, the left first, each into a value of its own.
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
    /// Evaluates the left, then the right side and compares them (TREvariant::compare): 0 when
    /// equal, negative when the left is less, positive when greater. Values of two different
    /// kinds, other than two integer kinds, give 1 either way round, so 5='5' is false.
    int32_t compareSides(TREinstance& context, TREvariableTable* pVariables,
                         std::uintptr_t contextWord) const;
    /// The two sides as unsigned numbers, so that sums and products wrap without undefined
    /// behaviour.
    struct IntegerSides {
        uint32_t Left;
        uint32_t Right;
    };
    /// Evaluates the left, then the right side, each of which must be an integer (null counts as
    /// 0). Another kind fails with "Incorrect type expected integer but got <type>".
    IntegerSides integerSides(TREinstance& context, TREvariableTable* pVariables,
                              std::uintptr_t contextWord) const;

private:
    /// Evaluates the left side, then the right, each into a value of its own.
    void evaluateSides(TREinstance& context, TREvariableTable* pVariables, std::uintptr_t contextWord,
                       TREvariant& left, TREvariant& right) const;
};
