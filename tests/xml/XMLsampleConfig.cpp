// XMLsampleConfig.cpp - a small record class for the writer's tests.
#include "XMLsampleRecords.h"

TRE_RECORD_DEFINE(XMLsampleConfig, "Config", false, XMLsampleConfig_FIELDS)
