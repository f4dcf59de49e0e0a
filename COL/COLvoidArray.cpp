// COLvoidArray.cpp - the untyped core of COLarray.
#include "COLvoidArray.h"

#include "COLerror.h"

// Manages a growable array of fixed-size elements without knowing their type, leaving allocation
// and assignment to the virtual calls of the typed array. insertItem and remove shift elements one
// by one with copyItem, and insertItem gets its room from resize. resize asks
// COLpowerOfTwoCapacity for the new capacity, so repeated insertion at the end reallocates rarely.
uint32_t COLpowerOfTwoCapacity(uint32_t n) {
    // From 2^31 on, the bit filling below would give 0xFFFFFFFF and the final + 1 would wrap to 0.
    if (n >= 0x80000000u) {
        throw COLerror("Out of memory", COL_ERROR_RESOURCE);
    }
    // Set every bit below the highest one, then step to the next power of two.
    n |= n >> 1;
    // For n = 9 (binary 1001) the first shift gives 1101 and this one 1111, so the result is 16.
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return n + 1;
}

COLvoidArray::COLvoidArray(uint32_t elementSize)
    : ElementSize(elementSize), Data(nullptr), Size(0), Capacity(0) {}

void COLvoidArray::resize(uint32_t n) {
    if (n == 0) {
        if (Data) {
            freeItems(Data);
            Data = nullptr;
        }
        Size = 0;
        Capacity = 0;
        return;
    }
    if (n > Capacity) {
        const uint32_t newCapacity = COLpowerOfTwoCapacity(n);
        void* storage = allocateItems(newCapacity);
        if (!storage) {
            throw COLerror("Out of memory", COL_ERROR_RESOURCE);
        }
        char* destination = static_cast<char*>(storage);
        // The old block stays in place until every copy has succeeded, so a throwing copyItem
        // costs only the new block.
        try {
            for (uint32_t i = 0; i < Size; ++i) {
                copyItem(itemAddress(i), destination + size_t(i) * ElementSize);
            }
        } catch (...) {
            freeItems(storage);
            throw;
        }
        if (Data) {
            freeItems(Data);
        }
        Data = storage;
        Capacity = newCapacity;
    }
    Size = n;
}

void COLvoidArray::insertItem(const void* element, uint32_t InsertIndex) {
    COL_PRECONDITION(InsertIndex <= Size);
    // The element may be one of our own, which growing moves and shifting overwrites.
    const char* begin = static_cast<const char*>(Data);
    const char* address = static_cast<const char*>(element);
    const bool own = Data && address >= begin && address < begin + size_t(Size) * ElementSize;
    const uint32_t ownIndex = own ? static_cast<uint32_t>((address - begin) / ElementSize) : 0;

    resize(Size + 1);
    // Recomputed from the index because resize may have replaced the block. Inserting element 1 at
    // position 0 shifts it to 2 before the final copy reads it.
    if (own) {
        element = itemAddress(ownIndex >= InsertIndex ? ownIndex + 1 : ownIndex);
    }
    // Runs from the end downwards so that each element is copied before its place is overwritten.
    for (uint32_t i = Size - 1; i > InsertIndex; --i) {
        copyItem(itemAddress(i - 1), itemAddress(i));
    }
    copyItem(element, itemAddress(InsertIndex));
}

void COLvoidArray::remove(uint32_t RemoveIndex) {
    COL_PRECONDITION(RemoveIndex < Size);
    for (uint32_t i = RemoveIndex + 1; i < Size; ++i) {
        copyItem(itemAddress(i), itemAddress(i - 1));
    }
    --Size;
}
