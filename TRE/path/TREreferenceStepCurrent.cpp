// TREreferenceStepCurrent.cpp - the step that stays on the current instance.
#include "TREreferenceStepCurrent.h"

TRE_RECORD_DEFINE(TREreferenceStepCurrent, "TREreferenceStepCurrent", false, TREreferenceStepCurrent_FIELDS)

TREinstance* TREreferenceStepCurrent::bind(TREinstance& instance) { return &instance; }

COLstring TREreferenceStepCurrent::toXPath() const { return "."; }
