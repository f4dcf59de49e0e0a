// TREmergedIdMap.cpp - which object ids of one type name now mean which others.
#include "TREmergedIdMap.h"

TREmergedIdMap::TREmergedIdMap() : COLrefHashTable<uint32_t, uint32_t>(10) {}
