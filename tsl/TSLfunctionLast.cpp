// TSLfunctionLast.cpp - the expression function "last()".
#include "TSLfunctionLast.h"

#include "TREvariant.h"
#include "TSLrenderContext.h"

// Reads the loop's item count from the render context, which reaches the function as an integer
// context word.
TRE_RECORD_DEFINE(TSLfunctionLast, "last", false, TSLfunctionLast_FIELDS)

void TSLfunctionLast::evaluate(TREinstance&, TREvariant& result, TREvariableTable*,
                               std::uintptr_t contextWord) const {
    const TSLrenderContext* pContext = TSLrenderContext::fromWord(contextWord);
    result.verifyType(TREvariantTypeEnum::eInteger);
    // A zero word gives a null pointer, hence the check.
    result.integer() = pContext ? static_cast<int>(pContext->last) : 0;
}
