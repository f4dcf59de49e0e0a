// ReferenceStepRoot.h - the step to the top record.
//
// A step without members: from any instance of a tree it leads to the tree's top record, and
// from an instance that belongs to no tree to nothing. Its text is empty, so a path that begins
// with it begins with "/".
#pragma once

#include "TREreferenceStep.h"

#define ReferenceStepRoot_FIELDS(FIELD)

class ReferenceStepRoot : public TREreferenceStep {
    TRE_RECORD(ReferenceStepRoot, TREreferenceStep, ReferenceStepRoot_FIELDS)
public:
    /// The top record of the instance's tree, or null when it has no root instance.
    static TREinstance* topOf(TREinstance& instance);

    /// topOf the instance.
    TREinstance* bind(TREinstance& instance) override;
    /// The empty text.
    COLstring toXPath() const override;
};
