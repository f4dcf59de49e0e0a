// ReferenceStepParent.h - the step up a number of parents.
//
// "CountOfStep" is how many levels the step goes up; every level counts, vectors included. It
// prints as ".." and the count ("..2"), which reads back as the current step.
#pragma once

#include "TREreferenceStep.h"

#define ReferenceStepParent_FIELDS(FIELD) FIELD(unsigned short, CountOfStep, countOfStep)

class ReferenceStepParent : public TREreferenceStep {
    TRE_RECORD(ReferenceStepParent, TREreferenceStep, ReferenceStepParent_FIELDS)
public:
    /// The ancestor "CountOfStep" levels up: the instance itself for 0, null past the top.
    TREinstance* bind(TREinstance& instance) override;
    /// ".." followed by the count in decimal.
    COLstring toXPath() const override;
};
