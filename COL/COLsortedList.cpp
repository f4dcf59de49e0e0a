// COLsortedList.cpp - a sorted list of keys and values over the balanced tree.
#include "COLsortedList.h"

#include "COLstring.h"

int COLsortedListCompare<COLstring>::compare(const COLstring& a, const COLstring& b) { return a.compare(b); }
