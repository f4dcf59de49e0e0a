// TREreferenceStepCurrent.h - the step that stays on the current instance.
//
// A step without members.
#pragma once

#include "TREreferenceStep.h"

#define TREreferenceStepCurrent_FIELDS(FIELD)

class TREreferenceStepCurrent : public TREreferenceStep {
    TRE_RECORD(TREreferenceStepCurrent, TREreferenceStep, TREreferenceStepCurrent_FIELDS)
public:
    /// ".".
    COLstring toXPath() const override;
};
