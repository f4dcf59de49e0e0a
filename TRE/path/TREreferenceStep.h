// TREreferenceStep.h - the base of the steps of a reference path.
//
// A step leads from one instance to another. Each kind of step is a record class derived from this
// one, so a path can be held, written and read as an instance tree. The type makes no object of
// its own.
//
// bind leads from an instance to the next; bindWithVariables does the same in a binding that has
// variables (TREreference::bindWithVariables), and calls bind unless a step needs the variables;
// toXPath gives the step's text in a path (TREreference::toXPath). The base step reaches nothing
// and prints nothing. A step given a vector works on the vector itself: steps never iterate.
#pragma once

#include "TREcppRecord.h"
#include "TREreferenceExpression.h"

class TREinstance;

#define TREreferenceStep_FIELDS(FIELD)

class TREreferenceStep : public TREcppClass {
    TRE_RECORD(TREreferenceStep, TREcppClass, TREreferenceStep_FIELDS)
public:
    /// The instance the step leads to from the given one, or null when it reaches none.
    virtual TREinstance* bind(TREinstance& instance);
    /// The same with the variables of the binding (not null when TREreference passes them);
    /// here bind, the variables ignored.
    virtual TREinstance* bindWithVariables(TREinstance& instance, TREvariableTable* pVariables);
    /// The step's text form.
    virtual COLstring toXPath() const;
};
