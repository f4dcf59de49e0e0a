// TREreferenceStepExpression.h - the step that evaluates an expression.
//
// The expression is held by the "Element" member (its Step stays empty). The step owns a simple
// instance, outside every tree, that receives the value of each evaluation, and a context word
// that carries the caller's context (an address) while a binding runs, 0 otherwise. Binding the
// step evaluates the expression on the instance it is given and leads to the result instance,
// which keeps the value until the step is bound again; so one step, and the path that holds it,
// is bound by one thread at a time.
#pragma once

#include "TREinstanceSimple.h"
#include "TREreferenceElement.h"
#include "TREreferenceStep.h"

#define TREreferenceStepExpression_FIELDS(FIELD) FIELD(TREreferenceElement, Element, element)

class TREreferenceStepExpression : public TREreferenceStep {
    TRE_RECORD(TREreferenceStepExpression, TREreferenceStep, TREreferenceStepExpression_FIELDS)
public:
    /// bindWithVariables with a new, empty table for the call.
    TREinstance* bind(TREinstance& instance) override;
    /// Evaluates the expression of "Element" on the instance, with the variables and the context
    /// word the step holds, into the result instance (made null first) and returns that
    /// instance. Failed precondition "pValue != 0" when the element holds no expression; the
    /// expression's errors pass on.
    TREinstance* bindWithVariables(TREinstance& instance, TREvariableTable* pVariables) override;
    /// The instance that receives the value of each evaluation.
    TREinstanceSimple& result();
    /// The context word: 0 except while a binding runs.
    std::uintptr_t context() const { return Context; }
    void setContext(std::uintptr_t context) { Context = context; }
    /// The text form of the expression, without brackets; empty while there is none.
    COLstring toXPath() const override;

private:
    std::unique_ptr<TREinstanceSimple> pResult{new TREinstanceSimple};
    std::uintptr_t Context = 0;
};
