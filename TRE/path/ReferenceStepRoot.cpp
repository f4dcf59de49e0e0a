// ReferenceStepRoot.cpp - the step to the top record.
#include "ReferenceStepRoot.h"
#include "TREinstanceComplex.h"
#include "TRErootInstance.h"

// Finds the top record through the root object of an instance; ReferenceStepAll uses the same
// static lookup.
TRE_RECORD_DEFINE(ReferenceStepRoot, "ReferenceStepRoot", false, ReferenceStepRoot_FIELDS)

TREinstance* ReferenceStepRoot::topOf(TREinstance& instance) {
    TRErootInstance* pRoot = instance.root();
    // The root object is tested first because an instance outside a tree has none to ask.
    return pRoot ? &pRoot->instance() : nullptr;
}

TREinstance* ReferenceStepRoot::bind(TREinstance& instance) { return topOf(instance); }

COLstring ReferenceStepRoot::toXPath() const { return COLstring(); }
