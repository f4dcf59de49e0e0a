// FILfileTestSupport.h - helpers shared by the file class and copy tests.
#pragma once

#include "COLerror.h"
#include "COLtestSupport.h"

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace filtest {

/// The whole content of a file; empty when it cannot be read.
inline std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Whether anything (a dangling link included) stands at path.
inline bool exists(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

/// n bytes of a pattern that shows a byte out of place.
inline std::string patterned(size_t n) {
    std::string text(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        text[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    }
    return text;
}

} // namespace filtest
