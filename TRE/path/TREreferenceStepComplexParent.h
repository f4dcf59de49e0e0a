// TREreferenceStepComplexParent.h - the step to the enclosing record.
//
// A step without members. Unlike the parent step it does not count vectors as levels: from a
// record held in a list member it leads to the record that owns the list.
#pragma once

#include "TREreferenceStep.h"

#define TREreferenceStepComplexParent_FIELDS(FIELD)

class TREreferenceStepComplexParent : public TREreferenceStep {
    TRE_RECORD(TREreferenceStepComplexParent, TREreferenceStep, TREreferenceStepComplexParent_FIELDS)
public:
    /// The first ancestor that is not a vector, or null past the top.
    TREinstance* bind(TREinstance& instance) override;
    /// "..".
    COLstring toXPath() const override;
};
