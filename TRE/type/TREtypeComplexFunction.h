// TREtypeComplexFunction.h - the description of one method or event of a complex type.
//
// A record of the type "TypeComplexFunction": its "Name" and its "Parameter" list of parameter
// descriptions (TREtypeComplexParameter). A complex type keeps them in its "Method" and
// "Event" lists; nothing in the system calls them, they describe what a type offers.
#pragma once

#include "TREcppRecord.h"
#include "TREtypeComplexParameter.h"

#define TREtypeComplexFunction_FIELDS(FIELD)                                                                 \
    FIELD(COLstring, Name, name)                                                                             \
    FIELD(TREcppMemberVector<TREtypeComplexParameter>, Parameter, parameter)

class TREtypeComplexFunction : public TREcppClass {
    TRE_RECORD(TREtypeComplexFunction, TREcppClass, TREtypeComplexFunction_FIELDS)
public:
    void setName(const COLstring& name);
};
