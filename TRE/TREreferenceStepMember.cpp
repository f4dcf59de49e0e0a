// TREreferenceStepMember.cpp - the step to a member by name.
#include "TREreferenceStepMember.h"

TRE_RECORD_DEFINE(TREreferenceStepMember, "ReferenceStepMember", false, TREreferenceStepMember_FIELDS)
