// ReferenceStepAll.cpp - the step written "*".
#include "ReferenceStepAll.h"
#include "ReferenceStepRoot.h"

// Binds the "*" step by handing the instance to ReferenceStepRoot::topOf, so both steps share one
// lookup and one null case.
TRE_RECORD_DEFINE(ReferenceStepAll, "ReferenceStepAll", false, ReferenceStepAll_FIELDS)

TREinstance* ReferenceStepAll::bind(TREinstance& instance) { return ReferenceStepRoot::topOf(instance); }

COLstring ReferenceStepAll::toXPath() const { return "*"; }
