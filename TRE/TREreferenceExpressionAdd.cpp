// TREreferenceExpressionAdd.cpp - the sum of two operands.
#include "TREreferenceExpressionAdd.h"
#include "TREvariant.h"

// Evaluates both operands as integers and stores their sum in the result.
TRE_RECORD_DEFINE(TREreferenceExpressionAdd, "TREreferenceExpressionAdd", false,
                  TREreferenceExpressionAdd_FIELDS)

COLstring TREreferenceExpressionAdd::toXPath() const { return joinedRightFirst("+"); }

void TREreferenceExpressionAdd::evaluate(TREinstance& context, TREvariant& result,
                                         TREvariableTable* pVariables, std::uintptr_t contextWord) const {
    uint32_t left = 0;
    uint32_t right = 0;
    integerSides(context, pVariables, contextWord, left, right);
    // Adding unsigned values lets an overflow wrap: 2147483647 + 1 gives -2147483648 instead of
    // undefined behaviour.
    result.integer() = static_cast<int32_t>(left + right);
}
