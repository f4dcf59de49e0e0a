// ReferenceStepRoot.cpp - the step to the top record.
#include "ReferenceStepRoot.h"

TRE_RECORD_DEFINE(ReferenceStepRoot, "ReferenceStepRoot", false, ReferenceStepRoot_FIELDS)
