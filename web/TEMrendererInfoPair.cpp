// TEMrendererInfoPair.cpp - one named property of a renderer information (TEMrendererInfo).
#include "TEMrendererInfoPair.h"

TRE_RECORD_DEFINE(TEMrendererInfoPair, "TEMrendererInfoPair", false, TEMrendererInfoPair_FIELDS)

void TEMrendererInfoPair::setName(const COLstring& name) { pMember->Name = name; }

void TEMrendererInfoPair::setValue(const COLstring& value) { pMember->Value = value; }
