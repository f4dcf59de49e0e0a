// TSLfunctionTrue.cpp - the expression function "true()".
#include "TSLfunctionTrue.h"

#include "TREvariant.h"

// Yields the constant true, after verifyType has made sure that the result is a boolean.
TRE_RECORD_DEFINE(TSLfunctionTrue, "true", false, TSLfunctionTrue_FIELDS)

void TSLfunctionTrue::evaluate(TREinstance&, TREvariant& result, TREvariableTable*, std::uintptr_t) const {
    result.verifyType(TREvariantTypeEnum::eBoolean);
    result.boolean() = true;
}
