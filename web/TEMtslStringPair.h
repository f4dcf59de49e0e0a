// TEMtslStringPair.h - one named text value of the page data (TEMtslPageData).
//
// A template reads it as PageData#/GetValues[Name='user']/Value.
#pragma once

#include "TREcppRecord.h"

#define TEMtslStringPair_FIELDS(FIELD)                                                                       \
    FIELD(COLstring, Name, name)                                                                             \
    FIELD(COLstring, Value, value)

class TEMtslStringPair : public TREcppClass {
    TRE_RECORD(TEMtslStringPair, TREcppClass, TEMtslStringPair_FIELDS)
public:
    /// Sets "Name".
    void setName(const COLstring& name);
    /// Sets "Value".
    void setValue(const COLstring& value);
};
