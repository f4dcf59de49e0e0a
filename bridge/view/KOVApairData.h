// KOVApairData.h - one name/value pair for the web pages: a tab, or a page's text.
//
// A tab bar's entry (Name its label, Value the page it opens), or what the page data source
// gives the "version" and "serviceLog" pages (Name "KOVA Service", Value the text). A new
// record holds two empty strings.
#pragma once

#include "KOVArecordSetter.h"
#include "TREcppRecord.h"

#define KOVApairData_FIELDS(FIELD)                                                                           \
    FIELD(COLstring, Name, name)                                                                             \
    FIELD(COLstring, Value, value)

class KOVApairData : public TREcppClass {
    TRE_RECORD(KOVApairData, TREcppClass, KOVApairData_FIELDS)
public:
    /// setName and setValue: store the text unchanged in the bound record.
    KOVApairData_FIELDS(KOVA_SETTER_DECLARATION)
};
