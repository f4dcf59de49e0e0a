// TREpathFunctionDoubles.cpp - small stand-ins for the template language's path functions.
#include "TREpathFunctionDoubles.h"
#include "TREinstanceComplex.h"
#include "TREvariant.h"

namespace TREtypeStepDouble {
TRE_RECORD_DEFINE(TypeStep, "type", false, TypeStep_FIELDS)

TREinstance* TypeStep::bind(TREinstance& instance) {
    // The check must come before the cast below, which is unchecked and holds only for an eComplex
    // instance.
    if (instance.classType() != eComplex) {
        return nullptr;
    }
    return &static_cast<TREinstanceComplex&>(instance).type().instance();
}
} // namespace TREtypeStepDouble

namespace TREtrueDouble {
TRE_RECORD_DEFINE(TrueFunction, "true", false, TrueFunction_FIELDS)

void TrueFunction::evaluate(TREinstance&, TREvariant& result, TREvariableTable*, std::uintptr_t) const {
    result.boolean() = true;
}
} // namespace TREtrueDouble

namespace TREpositionDouble {
TRE_RECORD_DEFINE(PositionFunction, "position", false, PositionFunction_FIELDS)

void PositionFunction::evaluate(TREinstance&, TREvariant& result, TREvariableTable*,
                                std::uintptr_t contextWord) const {
    // The word is cast back unchecked, so a caller must pass 0 or the address of a State that is
    // still alive. A State holding 3 gives integer 3; for 0 no pointer is read.
    result.integer() = contextWord ? reinterpret_cast<const State*>(contextWord)->Position : 0;
}
} // namespace TREpositionDouble

// The fixtures call this in their constructors, before they parse a text that names one of the
// functions.
void registerPathFunctionDoubles() {
    TREtypeStepDouble::TypeStep::sInitializeType();
    TREtrueDouble::TrueFunction::sInitializeType();
    TREpositionDouble::PositionFunction::sInitializeType();
}
