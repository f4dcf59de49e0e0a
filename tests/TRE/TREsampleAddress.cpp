// TREsampleAddress.cpp - a record class with one string, for the tests.
#include "TREsampleRecords.h"

TRE_RECORD_DEFINE(TREsampleAddress, "SampleAddress", false, TREsampleAddress_FIELDS)
