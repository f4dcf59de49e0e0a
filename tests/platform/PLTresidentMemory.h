// PLTresidentMemory.h - the process's resident memory, for the tests of memory given back.
#pragma once

#include <cstddef>
#include <cstdio>

/// The process's resident bytes now; 0 when they cannot be read.
inline size_t residentBytes() {
    FILE* file = std::fopen("/proc/self/statm", "r");
    unsigned long total = 0, resident = 0;
    if (file) {
        if (std::fscanf(file, "%lu %lu", &total, &resident) != 2) {
            resident = 0;
        }
        std::fclose(file);
    }
    return resident * 4096;
}
