// TREreferenceStepGlobal.h - the step to a named global record.
//
// "Name" is the global's name. The step ignores the instance it binds from and returns the
// record entered under its name in the process-wide table (TREreferenceStepGlobalTable):
//
//   TREreferenceStepGlobal::setGlobal("PageData", &pageData);   // before rendering
//   step.setName("PageData");
//   step.bind(anyInstance);                                       // &pageData
//
// In a path text it is written as the name followed by "#".
#pragma once

#include "TREreferenceStep.h"

class TREinstanceComplex;

#define TREreferenceStepGlobal_FIELDS(FIELD) FIELD(COLstring, Name, name)

class TREreferenceStepGlobal : public TREreferenceStep {
    TRE_RECORD(TREreferenceStepGlobal, TREreferenceStep, TREreferenceStepGlobal_FIELDS)
public:
    /// Assigns "Name".
    void setName(const COLstring& name);

    /// Enters the record (not owned) under the name, replacing the record of an earlier entry;
    /// names are compared exactly. Failed precondition "!Name.is_null()" for an empty name, the
    /// table unchanged. The entry forgets the record when the record is destroyed.
    static void setGlobal(const COLstring& name, TREinstanceComplex* pInstance);

    /// The record entered under "Name", or null when none is (or it was destroyed since).
    TREinstance* bind(TREinstance& instance) override;
    /// "Name" followed by "#".
    COLstring toXPath() const override;
};
