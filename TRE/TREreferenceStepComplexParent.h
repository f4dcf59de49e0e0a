// TREreferenceStepComplexParent.h - the step to the enclosing record.
//
// A step without members.
#pragma once

#include "TREreferenceStep.h"

#define TREreferenceStepComplexParent_FIELDS(FIELD)

class TREreferenceStepComplexParent : public TREreferenceStep {
    TRE_RECORD(TREreferenceStepComplexParent, TREreferenceStep, TREreferenceStepComplexParent_FIELDS)
public:
    /// "..".
    COLstring toXPath() const override;
};
