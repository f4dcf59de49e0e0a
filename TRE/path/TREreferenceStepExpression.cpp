// TREreferenceStepExpression.cpp - the step that evaluates an expression.
#include "TREreferenceStepExpression.h"
#include "TREreferenceExpression.h"

// Lets a computed value take part in a path: the expression writes into a simple instance the step
// owns, and the binding goes on from that instance.
TRE_RECORD_DEFINE(TREreferenceStepExpression, "TREreferenceStepExpression", false,
                  TREreferenceStepExpression_FIELDS)

TREinstanceSimple& TREreferenceStepExpression::result() { return *pResult; }

TREinstance* TREreferenceStepExpression::bind(TREinstance& instance) {
    TREvariableTable none;
    return bindWithVariables(instance, &none);
}

TREinstance* TREreferenceStepExpression::bindWithVariables(TREinstance& instance,
                                                           TREvariableTable* pVariables) {
    // Fetched before the old result is cleared, so a step without an expression fails here with
    // its previous value intact.
    const TREreferenceExpression& expression = element().expressionValue();
    // An expression that writes nothing leaves no value of an earlier binding behind.
    TREvariant& value = pResult->value();
    value = TREvariant();
    expression.evaluate(instance, value, pVariables, Context);
    return pResult.get();
}

COLstring TREreferenceStepExpression::toXPath() const {
    // Asks through expression(), which gives null for a missing expression where expressionValue()
    // would fail.
    const TREreferenceExpression* pExpression = element().expression();
    return pExpression ? pExpression->toXPath() : COLstring();
}
