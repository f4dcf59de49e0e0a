// TREreferenceStepCurrent.cpp - the step that stays on the current instance.
#include "TREreferenceStepCurrent.h"

TRE_RECORD_DEFINE(TREreferenceStepCurrent, "TREreferenceStepCurrent", false, TREreferenceStepCurrent_FIELDS)

COLstring TREreferenceStepCurrent::toXPath() const { return "."; }
