// TREpathFunctionDoubles.h - small stand-ins for the template language's path functions.
//
// The step function "type" and the expression functions "true" and "position", registered under
// those names (registerPathFunctionDoubles) as the template language registers its own. "type"
// leads to the record's type description, "true" is true, and "position" reads the position
// from the State that the context word points to (0 for the context word 0).
#pragma once

#include "ReferenceExpressionFunction.h"
#include "TREreferenceStepFunction.h"

// Each class sits in a namespace of its own: a source file defines one record class per namespace.
namespace TREtypeStepDouble {
#define TypeStep_FIELDS(FIELD)
class TypeStep : public TREreferenceStepFunction {
    TRE_RECORD(TypeStep, TREreferenceStepFunction, TypeStep_FIELDS)
public:
    /// The record of the record's type, null for a value or a vector.
    TREinstance* bind(TREinstance& instance) override;
};
} // namespace TREtypeStepDouble

namespace TREtrueDouble {
#define TrueFunction_FIELDS(FIELD)
class TrueFunction : public ReferenceExpressionFunction {
    TRE_RECORD(TrueFunction, ReferenceExpressionFunction, TrueFunction_FIELDS)
public:
    void evaluate(TREinstance& context, TREvariant& result, TREvariableTable* pVariables,
                  std::uintptr_t contextWord) const override;
};
} // namespace TREtrueDouble

namespace TREpositionDouble {
#define PositionFunction_FIELDS(FIELD)
class PositionFunction : public ReferenceExpressionFunction {
    TRE_RECORD(PositionFunction, ReferenceExpressionFunction, PositionFunction_FIELDS)
public:
    /// What a caller's context word points to.
    struct State {
        int Position;
    };
    void evaluate(TREinstance& context, TREvariant& result, TREvariableTable* pVariables,
                  std::uintptr_t contextWord) const override;
};
} // namespace TREpositionDouble

/// Registers the three types (and their bases) in the current registry.
void registerPathFunctionDoubles();
