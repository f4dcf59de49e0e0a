// TEMrendererInfoPair.h - one named property of a renderer information (TEMrendererInfo).
//
// In a renderer-information file each is one "Property" element with the attributes "Name" and
// "Value".
#pragma once

#include "TREcppRecord.h"

#define TEMrendererInfoPair_FIELDS(FIELD)                                                                    \
    FIELD(COLstring, Name, name)                                                                             \
    FIELD(COLstring, Value, value)

class TEMrendererInfoPair : public TREcppClass {
    TRE_RECORD(TEMrendererInfoPair, TREcppClass, TEMrendererInfoPair_FIELDS)
public:
    /// Sets "Name".
    void setName(const COLstring& name);
    /// Sets "Value".
    void setValue(const COLstring& value);
};
