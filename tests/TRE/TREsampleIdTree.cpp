// TREsampleIdTree.cpp - two items and an Id step, for the tests.
#include "TREsampleRecords.h"

TRE_RECORD_DEFINE(TREsampleIdTree, "SampleIdTree", false, TREsampleIdTree_FIELDS)
