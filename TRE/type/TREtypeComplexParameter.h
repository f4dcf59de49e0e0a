// TREtypeComplexParameter.h - the description of one parameter of a method or event of a type.
//
// A record of the type "TypeComplexParameter" (members "Name" and "Type", both strings),
// held in the "Parameter" list of a function description (TREtypeComplexFunction).
#pragma once

#include "TREcppRecord.h"

#define TREtypeComplexParameter_FIELDS(FIELD)                                                                \
    FIELD(COLstring, Name, name)                                                                             \
    FIELD(COLstring, Type, parameterType)

class TREtypeComplexParameter : public TREcppClass {
    TRE_RECORD(TREtypeComplexParameter, TREcppClass, TREtypeComplexParameter_FIELDS)
public:
    void setName(const COLstring& name);
    void setParameterType(const COLstring& typeName);
};
