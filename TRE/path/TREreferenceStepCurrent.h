// TREreferenceStepCurrent.h - the step that stays on the current instance.
//
// A step without members: it stays on the instance it is given.
#pragma once

#include "TREreferenceStep.h"

#define TREreferenceStepCurrent_FIELDS(FIELD)

class TREreferenceStepCurrent : public TREreferenceStep {
    TRE_RECORD(TREreferenceStepCurrent, TREreferenceStep, TREreferenceStepCurrent_FIELDS)
public:
    /// The instance itself.
    TREinstance* bind(TREinstance& instance) override;
    /// ".".
    COLstring toXPath() const override;
};
