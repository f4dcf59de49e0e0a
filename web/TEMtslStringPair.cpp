// TEMtslStringPair.cpp - one named text value of the page data (TEMtslPageData).
#include "TEMtslStringPair.h"

TRE_RECORD_DEFINE(TEMtslStringPair, "TEMtslStringPair", false, TEMtslStringPair_FIELDS)

void TEMtslStringPair::setName(const COLstring& name) { pMember->Name = name; }

void TEMtslStringPair::setValue(const COLstring& value) { pMember->Value = value; }
