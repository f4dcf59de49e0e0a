// KOVApairData.cpp - one name/value pair for the web pages: a tab, or a page's text.
#include "KOVApairData.h"

TRE_RECORD_DEFINE(KOVApairData, "KOVApairData", false, KOVApairData_FIELDS)

KOVApairData_FIELDS(KOVA_SETTER)
