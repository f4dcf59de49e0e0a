// ReferenceStepAll.h - the step to every child.
//
// A step without members.
#pragma once

#include "TREreferenceStep.h"

#define ReferenceStepAll_FIELDS(FIELD)

class ReferenceStepAll : public TREreferenceStep {
    TRE_RECORD(ReferenceStepAll, TREreferenceStep, ReferenceStepAll_FIELDS)
};
