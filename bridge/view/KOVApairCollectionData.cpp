// KOVApairCollectionData.cpp - an ordered list of name/value pairs: the data of a tab bar.
#include "KOVApairCollectionData.h"

TRE_RECORD_DEFINE(KOVApairCollectionData, "KOVApairCollectionData", false, KOVApairCollectionData_FIELDS)
