// TREsampleRoute.cpp - a derived record class, for the tests.
#include "TREsampleRecords.h"

TRE_RECORD_DEFINE(TREsampleRoute, "SampleRoute", true, TREsampleRoute_FIELDS)
