// TREpathFunctionDoubles.h - small stand-ins for the template language's path functions.
//
// The step function "type" and the expression functions "true" and "position", registered under
// those names (registerPathFunctionDoubles) as the template language registers its own. Their
// evaluation plays no part in the tests that use them; only their names and text forms do.
#pragma once

#include "ReferenceExpressionFunction.h"
#include "TREreferenceStepFunction.h"

// Each class sits in a namespace of its own: a source file defines one record class per namespace.
namespace TREtypeStepDouble {
#define TypeStep_FIELDS(FIELD)
class TypeStep : public TREreferenceStepFunction {
    TRE_RECORD(TypeStep, TREreferenceStepFunction, TypeStep_FIELDS)
};
} // namespace TREtypeStepDouble

namespace TREtrueDouble {
#define TrueFunction_FIELDS(FIELD)
class TrueFunction : public ReferenceExpressionFunction {
    TRE_RECORD(TrueFunction, ReferenceExpressionFunction, TrueFunction_FIELDS)
};
} // namespace TREtrueDouble

namespace TREpositionDouble {
#define PositionFunction_FIELDS(FIELD)
class PositionFunction : public ReferenceExpressionFunction {
    TRE_RECORD(PositionFunction, ReferenceExpressionFunction, PositionFunction_FIELDS)
};
} // namespace TREpositionDouble

/// Registers the three types (and their bases) in the current registry.
void registerPathFunctionDoubles();
