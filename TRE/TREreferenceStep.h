// TREreferenceStep.h - the base of the steps of a reference path.
//
// A step leads from one instance to another. Each kind of step is a record class derived from this
// one, so a path can be held, written and read as an instance tree. The type makes no object of
// its own.
#pragma once

#include "TREcppRecord.h"

#define TREreferenceStep_FIELDS(FIELD)

class TREreferenceStep : public TREcppClass {
    TRE_RECORD(TREreferenceStep, TREcppClass, TREreferenceStep_FIELDS)
};
