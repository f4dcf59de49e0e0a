// ReferenceStepParent.h - the step up a number of parents.
//
// "CountOfStep" is how many levels the step goes up.
#pragma once

#include "TREreferenceStep.h"

#define ReferenceStepParent_FIELDS(FIELD) FIELD(unsigned short, CountOfStep, countOfStep)

class ReferenceStepParent : public TREreferenceStep {
    TRE_RECORD(ReferenceStepParent, TREreferenceStep, ReferenceStepParent_FIELDS)
};
