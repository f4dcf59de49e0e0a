// COLsortedList.cpp - a sorted list of keys and values over the balanced tree.
#include "COLsortedList.h"

#include "COLstring.h"

#include <cstring>

int COLsortedListCompare<COLstring>::compare(const COLstring& a, const COLstring& b) {
    // strcmp compares as unsigned bytes and stops at the first zero byte, as string comparison does.
    const int result = std::strcmp(a.c_str(), b.c_str());
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}
