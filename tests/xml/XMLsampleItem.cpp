// XMLsampleItem.cpp - a small record class for the writer's tests.
#include "XMLsampleRecords.h"

TRE_RECORD_DEFINE(XMLsampleItem, "Item", false, XMLsampleItem_FIELDS)
