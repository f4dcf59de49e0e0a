// KOVApageTextSupport.h - small looks into the text of a drawn page.
#pragma once

#include "COLstring.h"

#include <string>

inline std::string str(const COLstring& text) { return std::string(text.c_str(), text.size()); }

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

/// How often part occurs in text, overlaps counted.
inline size_t count(const std::string& text, const std::string& part) {
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}
