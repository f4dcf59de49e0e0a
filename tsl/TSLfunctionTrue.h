// TSLfunctionTrue.h - the expression function "true()": the boolean true.
//
//   <if test="true()">always</if>
//
// Registered by the first "if" (TSLdocumentIf::registerFunctions).
#pragma once

#include "ReferenceExpressionFunction.h"

#define TSLfunctionTrue_FIELDS(FIELD)

class TSLfunctionTrue : public ReferenceExpressionFunction {
    TRE_RECORD(TSLfunctionTrue, ReferenceExpressionFunction, TSLfunctionTrue_FIELDS)
public:
    /// Makes the result a boolean and sets it true; the data and context are not used. A
    /// result of another type fails as TREvariant::verifyType does.
    void evaluate(TREinstance& context, TREvariant& result, TREvariableTable* pVariables,
                  std::uintptr_t contextWord) const override;
};
