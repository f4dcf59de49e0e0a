// TREreferenceStepExpression.cpp - the step that evaluates an expression.
#include "TREreferenceStepExpression.h"
#include "TREreferenceExpression.h"

// Wraps an expression as a step of a path and takes its text form from that expression.
TRE_RECORD_DEFINE(TREreferenceStepExpression, "TREreferenceStepExpression", false,
                  TREreferenceStepExpression_FIELDS)

TREinstanceSimple& TREreferenceStepExpression::result() { return *pResult; }

COLstring TREreferenceStepExpression::toXPath() const {
    const TREreferenceExpression* pExpression = element().expression();
    // A step whose expression is null prints as an empty string.
    return pExpression ? pExpression->toXPath() : COLstring();
}
