// TREreferenceStepGlobal.cpp - the step to a named global record.
#include "TREreferenceStepGlobal.h"

TRE_RECORD_DEFINE(TREreferenceStepGlobal, "ReferenceStepGlobal", false, TREreferenceStepGlobal_FIELDS)

void TREreferenceStepGlobal::setName(const COLstring& name) { pMember->Name = name; }
