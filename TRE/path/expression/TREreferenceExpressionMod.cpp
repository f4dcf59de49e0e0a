// TREreferenceExpressionMod.cpp - the remainder of two operands.
#include "TREreferenceExpressionMod.h"
#include "COLerror.h"
#include "TREvariant.h"

TRE_RECORD_DEFINE(TREreferenceExpressionMod, "TREreferenceExpressionMod", false,
                  TREreferenceExpressionMod_FIELDS)

COLstring TREreferenceExpressionMod::toXPath() const { return "%"; }

void TREreferenceExpressionMod::evaluate(TREinstance& context, TREvariant& result,
                                         TREvariableTable* pVariables, std::uintptr_t contextWord) const {
    const IntegerSides sides = integerSides(context, pVariables, contextWord);
    const auto dividend = static_cast<int32_t>(sides.Left);
    const auto divisor = static_cast<int32_t>(sides.Right);
    if (divisor == 0) {
        // A divisor read from a record that a form may set to 0 must not end the service.
        throw COLerror("division by zero", __LINE__, __FILE__, COL_ERROR_GENERAL);
    }
    // INT_MIN % -1 overflows in the machine's division; its remainder is 0.
    result.integer() = divisor == -1 ? 0 : dividend % divisor;
}
