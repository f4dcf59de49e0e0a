// TSLfunctionSize.cpp - the expression function "size()".
#include "TSLfunctionSize.h"

#include "COLstring.h"
#include "TREinstanceComplex.h"
#include "TREinstanceSimple.h"
#include "TREinstanceVector.h"
#include "TREvariant.h"

// Chooses a measure by the kind of instance and stores it as an integer. The result is first
// touched after a size is found, so the early returns leave it as the caller passed it.
TRE_RECORD_DEFINE(TSLfunctionSize, "size", false, TSLfunctionSize_FIELDS)

void TSLfunctionSize::evaluate(TREinstance& context, TREvariant& result, TREvariableTable*,
                               std::uintptr_t) const {
    uint32_t size = 0;
    switch (context.classType()) {
    case eVector:
        size = static_cast<TREinstanceVector&>(context).size();
        break;
    case eComplex:
        size = static_cast<TREinstanceComplex&>(context).countOfMember();
        break;
    case eSimple: {
        const TREvariant& value = static_cast<TREinstanceSimple&>(context).value();
        const TREvariant::EBaseType type = value.baseType();
        if (type == TREvariantTypeEnum::eString) {
            // Bytes, not characters: a two-byte UTF-8 letter counts as 2.
            size = value.string().size();
        } else if (type == TREvariantTypeEnum::eInstanceComplex ||
                   type == TREvariantTypeEnum::eInstanceVector) {
            // Returns instead of breaking out, since a break would store 0 and look like an empty
            // string or list.
            return;
        } else {
            size = value.binarySize();
        }
        break;
    }
    default:
        return;
    }
    result.verifyType(TREvariantTypeEnum::eInteger);
    result.integer() = static_cast<int>(size);
}
