// TSLfunctionFalse.cpp - the expression function "false()".
#include "TSLfunctionFalse.h"

#include "TREvariant.h"

// Yields the constant false. verifyType comes first because boolean() needs a result that already
// is a boolean.
TRE_RECORD_DEFINE(TSLfunctionFalse, "false", false, TSLfunctionFalse_FIELDS)

void TSLfunctionFalse::evaluate(TREinstance&, TREvariant& result, TREvariableTable*, std::uintptr_t) const {
    result.verifyType(TREvariantTypeEnum::eBoolean);
    result.boolean() = false;
}
