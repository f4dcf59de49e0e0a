// TREpathFunctionDoubles.cpp - small stand-ins for the template language's path functions.
#include "TREpathFunctionDoubles.h"

namespace TREtypeStepDouble {
// Defines the three function doubles under their template names and registers them together.
TRE_RECORD_DEFINE(TypeStep, "type", false, TypeStep_FIELDS)
}

namespace TREtrueDouble {
TRE_RECORD_DEFINE(TrueFunction, "true", false, TrueFunction_FIELDS)
}

namespace TREpositionDouble {
TRE_RECORD_DEFINE(PositionFunction, "position", false, PositionFunction_FIELDS)
}

// Registration goes to the registry that is current at the call, so a test sets up its registry
// first.
void registerPathFunctionDoubles() {
    TREtypeStepDouble::TypeStep::sInitializeType();
    TREtrueDouble::TrueFunction::sInitializeType();
    TREpositionDouble::PositionFunction::sInitializeType();
}
