// TREreferenceStep.cpp - the base of the steps of a reference path.
#include "TREreferenceStep.h"

TRE_RECORD_DEFINE_ABSTRACT(TREreferenceStep, "ReferenceStep", false, TREreferenceStep_FIELDS)

TREinstance* TREreferenceStep::bind(TREinstance&) { return nullptr; }

TREinstance* TREreferenceStep::bindWithVariables(TREinstance& instance, TREvariableTable*) {
    return bind(instance);
}

COLstring TREreferenceStep::toXPath() const { return COLstring(); }
