// TREreferenceStepFunction.cpp - the base of steps defined as functions.
#include "TREreferenceStepFunction.h"

TRE_RECORD_DEFINE_ABSTRACT(TREreferenceStepFunction, "ReferenceStepFunction", false,
                           TREreferenceStepFunction_FIELDS)

COLstring TREreferenceStepFunction::toXPath() const { return COLstring(instance().type().name()) + "()"; }
