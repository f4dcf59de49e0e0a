// TSLdocumentSort.cpp - the element "sort": the sort key of a "for-each".
#include "TSLdocumentSort.h"

TRE_RECORD_DEFINE(TSLdocumentSort, "sort", false, TSLdocumentSort_FIELDS)
