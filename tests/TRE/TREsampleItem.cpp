// TREsampleItem.cpp - a record with a name, as the target of Id steps, for the tests.
#include "TREsampleRecords.h"

TRE_RECORD_DEFINE(TREsampleItem, "SampleItem", false, TREsampleItem_FIELDS)

void TREsampleItem::setName(const COLstring& name) { pMember->Name = name; }
