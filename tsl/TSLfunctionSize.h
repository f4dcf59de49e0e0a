// TSLfunctionSize.h - the expression function "size()": the size of the instance it is applied to.
//
//   <if test="ClientList/Client/size() > 0">...</if>
//
// A list gives its number of items, a record its number of members, a string its length in
// bytes, any other value the size of its binary form. Registered by the first "for-each"
// (TSLdocumentForEach::registerFunctions).
#pragma once

#include "ReferenceExpressionFunction.h"

#define TSLfunctionSize_FIELDS(FIELD)

class TSLfunctionSize : public ReferenceExpressionFunction {
    TRE_RECORD(TSLfunctionSize, ReferenceExpressionFunction, TSLfunctionSize_FIELDS)
public:
    /// Makes the result an integer and stores the size of context, the instance the function
    /// is applied to. A value that holds a record or list has no size: the result is left as it
    /// was. A result of another type fails as TREvariant::verifyType does.
    void evaluate(TREinstance& context, TREvariant& result, TREvariableTable* pVariables,
                  std::uintptr_t contextWord) const override;
};
