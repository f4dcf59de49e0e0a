// COLrandom.cpp - small random numbers from the runtime's generator.
#include "COLrandom.h"

#include "COLerror.h"

#include <cstdlib>
#include <ctime>

void COLrandomize() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

uint32_t COLrandom(uint32_t Max) {
    COL_PRECONDITION(Max > 0);
    COL_PRECONDITION(Max < 0x7fff);
    return static_cast<uint32_t>(std::rand()) % Max;
}
