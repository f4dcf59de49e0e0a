// TREreferenceStepComplexParent.cpp - the step to the enclosing record.
#include "TREreferenceStepComplexParent.h"

TRE_RECORD_DEFINE(TREreferenceStepComplexParent, "TREreferenceStepComplexParent", false,
                  TREreferenceStepComplexParent_FIELDS)

COLstring TREreferenceStepComplexParent::toXPath() const { return ".."; }
