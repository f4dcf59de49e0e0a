// ReferenceStepAll.h - the step written "*".
//
// A step without members. It enumerates nothing: it binds exactly like ReferenceStepRoot, to the
// top record of the instance's tree (null outside a tree).
#pragma once

#include "TREreferenceStep.h"

#define ReferenceStepAll_FIELDS(FIELD)

class ReferenceStepAll : public TREreferenceStep {
    TRE_RECORD(ReferenceStepAll, TREreferenceStep, ReferenceStepAll_FIELDS)
public:
    /// ReferenceStepRoot::topOf the instance.
    TREinstance* bind(TREinstance& instance) override;
    /// "*".
    COLstring toXPath() const override;
};
