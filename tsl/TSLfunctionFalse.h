// TSLfunctionFalse.h - the expression function "false()": the boolean false.
//
//   <if test="false()">never</if>
//
// Registered by the first "if" (TSLdocumentIf::registerFunctions).
#pragma once

#include "ReferenceExpressionFunction.h"

#define TSLfunctionFalse_FIELDS(FIELD)

class TSLfunctionFalse : public ReferenceExpressionFunction {
    TRE_RECORD(TSLfunctionFalse, ReferenceExpressionFunction, TSLfunctionFalse_FIELDS)
public:
    /// Makes the result a boolean and sets it false; the data and context are not used. A
    /// result of another type fails as TREvariant::verifyType does.
    void evaluate(TREinstance& context, TREvariant& result, TREvariableTable* pVariables,
                  std::uintptr_t contextWord) const override;
};
