// TSLfunctionPosition.h - the expression function "position()": the ordinal of the current for-each pass.
//
//   <if test="position() = last()">the last one</if>
//
// Registered by the first "for-each" (TSLdocumentForEach::registerFunctions).
#pragma once

#include "ReferenceExpressionFunction.h"

#define TSLfunctionPosition_FIELDS(FIELD)

class TSLfunctionPosition : public ReferenceExpressionFunction {
    TRE_RECORD(TSLfunctionPosition, ReferenceExpressionFunction, TSLfunctionPosition_FIELDS)
public:
    /// Makes the result an integer and stores the render context's position (counted from 1
    /// within the loop); 0 outside any loop, and 0 when contextWord carries no render context.
    /// The data is not used. A result of another type fails as TREvariant::verifyType does.
    void evaluate(TREinstance& context, TREvariant& result, TREvariableTable* pVariables,
                  std::uintptr_t contextWord) const override;
};
