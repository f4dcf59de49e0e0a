// TREreferenceExpressionAdd.cpp - the sum of two operands.
#include "TREreferenceExpressionAdd.h"
#include "TREvariant.h"

// Adds both sides as unsigned 32-bit numbers and reads the sum back as signed: 2147483647 + 1
// gives 2147483648, which is stored as -2147483648, and -1 + 1 gives 0.
TRE_RECORD_DEFINE(TREreferenceExpressionAdd, "TREreferenceExpressionAdd", false,
                  TREreferenceExpressionAdd_FIELDS)

COLstring TREreferenceExpressionAdd::toXPath() const { return joinedRightFirst("+"); }

void TREreferenceExpressionAdd::evaluate(TREinstance& context, TREvariant& result,
                                         TREvariableTable* pVariables, std::uintptr_t contextWord) const {
    const IntegerSides sides = integerSides(context, pVariables, contextWord);
    result.integer() = static_cast<int32_t>(sides.Left + sides.Right);
}
