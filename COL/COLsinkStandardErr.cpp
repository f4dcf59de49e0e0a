// COLsinkStandardErr.cpp - a sink over the runtime's standard error stream.
#include "COLsinkStandardErr.h"

#include <cstdio>

uint32_t COLsinkStandardErr::write(const void* data, uint32_t count) {
    if (count == 0) {
        return 0;
    }
    std::fwrite(data, 1, count, stderr);
    return count;
}

void COLsinkStandardErr::flush() { std::fflush(stderr); }
