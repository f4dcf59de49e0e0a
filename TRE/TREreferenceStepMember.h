// TREreferenceStepMember.h - the step to a member by name.
//
// "Name" is the member's name.
#pragma once

#include "TREreferenceStep.h"

#define TREreferenceStepMember_FIELDS(FIELD) FIELD(COLstring, Name, name)

class TREreferenceStepMember : public TREreferenceStep {
    TRE_RECORD(TREreferenceStepMember, TREreferenceStep, TREreferenceStepMember_FIELDS)
};
