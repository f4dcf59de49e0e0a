// TSLdocumentSort.h - the element "sort": the sort key of a "for-each", held in its "sort" member.
//
// Not an element that renders: a plain record, used only as the "sort" member of "for-each".
#pragma once

#include "TREcppRecord.h"

#define TSLdocumentSort_FIELDS(FIELD)                                                                        \
    FIELD(COLstring, select, select)                                                                         \
    FIELD(COLstring, order, order)

class TSLdocumentSort : public TREcppClass {
    TRE_RECORD(TSLdocumentSort, TREcppClass, TSLdocumentSort_FIELDS)
};
