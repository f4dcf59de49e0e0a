// TREsampleClient.cpp - a record class with every field kind, for the tests.
#include "TREsampleRecords.h"

TRE_RECORD_DEFINE(TREsampleClient, "SampleClient", false, TREsampleClient_FIELDS)
