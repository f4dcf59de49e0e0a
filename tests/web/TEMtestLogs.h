// TEMtestLogs.h - reading the web server's daily logs back in tests.
#pragma once

#include <ctime>
#include <string>

// "<prefix>_<Y>_<M>_<D>.txt" of today.
inline std::string todaysLog(const std::string& prefix) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return prefix + "_" + std::to_string(local.tm_year + 1900) + "_" + std::to_string(local.tm_mon + 1) +
           "_" + std::to_string(local.tm_mday) + ".txt";
}

// How often part occurs in text, overlapping occurrences included.
inline size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}
