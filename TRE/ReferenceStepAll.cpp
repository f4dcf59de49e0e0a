// ReferenceStepAll.cpp - the step to every child.
#include "ReferenceStepAll.h"

TRE_RECORD_DEFINE(ReferenceStepAll, "ReferenceStepAll", false, ReferenceStepAll_FIELDS)
