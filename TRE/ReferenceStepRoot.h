// ReferenceStepRoot.h - the step to the top record.
//
// A step without members.
#pragma once

#include "TREreferenceStep.h"

#define ReferenceStepRoot_FIELDS(FIELD)

class ReferenceStepRoot : public TREreferenceStep {
    TRE_RECORD(ReferenceStepRoot, TREreferenceStep, ReferenceStepRoot_FIELDS)
};
