// TREreferenceStepGlobal.h - the step to a named global record.
//
// "Name" is the global's name.
#pragma once

#include "TREreferenceStep.h"

#define TREreferenceStepGlobal_FIELDS(FIELD) FIELD(COLstring, Name, name)

class TREreferenceStepGlobal : public TREreferenceStep {
    TRE_RECORD(TREreferenceStepGlobal, TREreferenceStep, TREreferenceStepGlobal_FIELDS)
public:
    /// Assigns "Name".
    void setName(const COLstring& name);
};
