// COLsinkStandardOut.cpp - a sink over the runtime's standard output stream.
#include "COLsinkStandardOut.h"

#include <cstdio>

uint32_t COLsinkStandardOut::write(const void* data, uint32_t count) {
    if (count == 0) {
        return 0;
    }
    std::fwrite(data, 1, count, stdout);
    return count;
}

void COLsinkStandardOut::flush() { std::fflush(stdout); }
