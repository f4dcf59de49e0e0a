// FILcontained.cpp - names and relative paths that come from outside, kept inside a base directory.
#include "FILcontained.h"

#include "FILutils.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Judges names by their text alone. A single name is accepted or refused as it stands, while a
// relative path is split into a stack of parts on which ".." takes the last one off. Both slashes
// count as separators on every platform.
bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The text up to the first zero byte is all a file-system call would see.
bool holdsZeroByte(const COLstring& text) { return std::strlen(text.c_str()) != text.size(); }

} // namespace

bool FILisPlainName(const COLstring& name) {
    const char* text = name.c_str();
    if (name.size() == 0 || holdsZeroByte(name) || std::strcmp(text, ".") == 0 ||
        std::strcmp(text, "..") == 0) {
        return false;
    }
    return std::strpbrk(text, "/\\") == nullptr;
}

bool FILresolveContained(const COLstring& base, const COLstring& relative, COLstring& out) {
    if (base.size() == 0 || holdsZeroByte(base) || holdsZeroByte(relative)) {
        return false;
    }
    std::vector<std::string> parts;
    const char* text = relative.c_str();
    const size_t length = relative.size();
    size_t begin = 0;
    // The <= gives the text after the last separator its turn. An empty relative runs once with an
    // empty part, and the result is base with its separator.
    while (begin <= length) {
        size_t end = begin;
        while (end < length && !isSeparator(text[end])) {
            ++end;
        }
        const std::string part(text + begin, end - begin);
        // "a/../b" pushes a, removes it and leaves b; "a/../../b" meets the second ".." with no
        // parts left and is refused.
        if (part == "..") {
            if (parts.empty()) {
                return false;
            }
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        begin = end + 1;
    }

    COLstring result(base);
    FILaddPathSeparator(result);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            result += '/';
        }
        result += parts[i].c_str();
    }
    if (!parts.empty() && length > 0 && isSeparator(text[length - 1])) {
        result += '/';
    }
    // Assigned last, so out may be the same object as base or relative.
    out = result;
    return true;
}
