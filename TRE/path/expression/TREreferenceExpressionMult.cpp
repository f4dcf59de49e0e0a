// TREreferenceExpressionMult.cpp - the product of two operands.
#include "TREreferenceExpressionMult.h"
#include "TREvariant.h"

// Multiplies both sides as unsigned 32-bit numbers and reads the low 32 bits back as signed: -2 *
// 3 gives -6, while 65536 * 65536 gives 0.
TRE_RECORD_DEFINE(TREreferenceExpressionMult, "TREreferenceExpressionMult", false,
                  TREreferenceExpressionMult_FIELDS)

COLstring TREreferenceExpressionMult::toXPath() const { return "*"; }

void TREreferenceExpressionMult::evaluate(TREinstance& context, TREvariant& result,
                                          TREvariableTable* pVariables, std::uintptr_t contextWord) const {
    const IntegerSides sides = integerSides(context, pVariables, contextWord);
    result.integer() = static_cast<int32_t>(sides.Left * sides.Right);
}
