// TREreferenceStepFunction.h - the base of steps defined as functions.
//
// Whoever defines a function step derives its record type from this one. The type makes no object
// of its own.
#pragma once

#include "TREreferenceStep.h"

#define TREreferenceStepFunction_FIELDS(FIELD)

class TREreferenceStepFunction : public TREreferenceStep {
    TRE_RECORD(TREreferenceStepFunction, TREreferenceStep, TREreferenceStepFunction_FIELDS)
public:
    /// The name of the record's type followed by "()", as the path text names the function.
    COLstring toXPath() const override;
};
