// TSLfunctionPosition.cpp - the expression function "position()".
#include "TSLfunctionPosition.h"

#include "TREvariant.h"
#include "TSLrenderContext.h"

// Reads the current pass number from the render context behind the context word, so the third pass
// of a loop yields 3.
TRE_RECORD_DEFINE(TSLfunctionPosition, "position", false, TSLfunctionPosition_FIELDS)

void TSLfunctionPosition::evaluate(TREinstance&, TREvariant& result, TREvariableTable*,
                                   std::uintptr_t contextWord) const {
    const TSLrenderContext* pContext = TSLrenderContext::fromWord(contextWord);
    result.verifyType(TREvariantTypeEnum::eInteger);
    // A zero word gives a null pointer, hence the check.
    result.integer() = pContext ? static_cast<int>(pContext->position) : 0;
}
