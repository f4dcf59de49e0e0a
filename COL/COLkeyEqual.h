// COLkeyEqual.h - key equality of the lookup lists and hash tables.
//
// Keys compare with ==, except strings: a COLstring equals another with the same bytes (zero
// bytes included), and a zero-terminated text key compares its bytes, not its address.
#pragma once

#include "COLstring.h"

#include <cstring>

template <class K>
struct COLkeyEqual {
    static bool isEqual(const K& left, const K& right) { return left == right; }
};

template <>
struct COLkeyEqual<COLstring> {
    static bool isEqual(const COLstring& left, const COLstring& right) {
        return left.size() == right.size() && std::memcmp(left.c_str(), right.c_str(), left.size()) == 0;
    }
};

template <>
struct COLkeyEqual<const char*> {
    static bool isEqual(const char* left, const char* right) { return std::strcmp(left, right) == 0; }
};
