// COLrefVect.cpp - the growth rule of COLrefVect.
#include "COLrefVect.h"

uint32_t COLrefVectResizeFunc(uint32_t currentCapacity, uint32_t RequiredSize) {
    COL_PRECONDITION(RequiredSize > 0);
    // 64 bits, so that growing near the top of the range ends instead of wrapping around.
    uint64_t capacity = currentCapacity == 0 ? 1 : currentCapacity;
    while (capacity < RequiredSize) {
        capacity += (capacity + capacity % 2) / 2;
    }
    return capacity > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<uint32_t>(capacity);
}
