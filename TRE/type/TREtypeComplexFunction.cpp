// TREtypeComplexFunction.cpp - the description of one method or event of a complex type.
#include "TREtypeComplexFunction.h"

TRE_RECORD_DEFINE(TREtypeComplexFunction, "TypeComplexFunction", false, TREtypeComplexFunction_FIELDS)

void TREtypeComplexFunction::setName(const COLstring& name) { pMember->Name = name; }
