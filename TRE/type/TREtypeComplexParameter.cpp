// TREtypeComplexParameter.cpp - the description of one parameter of a method or event of a type.
#include "TREtypeComplexParameter.h"

TRE_RECORD_DEFINE(TREtypeComplexParameter, "TypeComplexParameter", false, TREtypeComplexParameter_FIELDS)

void TREtypeComplexParameter::setName(const COLstring& name) { pMember->Name = name; }

void TREtypeComplexParameter::setParameterType(const COLstring& typeName) { pMember->Type = typeName; }
