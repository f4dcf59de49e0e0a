// ReferenceStepParent.cpp - the step up a number of parents.
#include "ReferenceStepParent.h"

TRE_RECORD_DEFINE(ReferenceStepParent, "ReferenceStepParent", false, ReferenceStepParent_FIELDS)
