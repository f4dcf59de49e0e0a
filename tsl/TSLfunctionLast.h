// TSLfunctionLast.h - the expression function "last()": the number of items of the current for-each.
//
//   <if test="position() != last()">, </if>
//
// Registered by the first "for-each" (TSLdocumentForEach::registerFunctions).
#pragma once

#include "ReferenceExpressionFunction.h"

#define TSLfunctionLast_FIELDS(FIELD)

class TSLfunctionLast : public ReferenceExpressionFunction {
    TRE_RECORD(TSLfunctionLast, ReferenceExpressionFunction, TSLfunctionLast_FIELDS)
public:
    /// Makes the result an integer and stores the render context's last; 0 outside any loop,
    /// and 0 when contextWord carries no render context. The data is not used. A result of
    /// another type fails as TREvariant::verifyType does.
    void evaluate(TREinstance& context, TREvariant& result, TREvariableTable* pVariables,
                  std::uintptr_t contextWord) const override;
};
