// COLvoidVectorSingleArray.cpp - the untyped core of COLvector.
#include "COLvoidVectorSingleArray.h"

#include "COLerror.h"
#include "COLvoidArray.h"

#include <cstdlib>
#include <cstring>

// Keeps elements packed in order in one malloc-style block, so a position maps directly to an
// address. resize constructs or destroys elements through the typed vector, while insertItem and
// rollbackInsert only shift bytes to open or close a gap. After insertItem the caller must
// construct the element or call rollbackInsert, because the raw slot already counts in Size.
COLvoidVectorSingleArray::COLvoidVectorSingleArray(uint32_t elementSize)
    : Items(nullptr), ElementSize(elementSize), Size(0), Capacity(0) {}

COLvoidVectorSingleArray::~COLvoidVectorSingleArray() { std::free(Items); }

void COLvoidVectorSingleArray::reserveFor(uint32_t n) {
    const uint32_t newCapacity = COLpowerOfTwoCapacity(n);
    // realloc moves the bytes of the elements, which is all a move of them needs.
    void* block = std::realloc(Items, size_t(newCapacity) * ElementSize);
    // A failed realloc leaves the old block intact, and neither Items nor Capacity has changed
    // yet.
    if (!block) {
        throw COLerror("Out of memory", COL_ERROR_RESOURCE);
    }
    Items = static_cast<char*>(block);
    Capacity = newCapacity;
}

void COLvoidVectorSingleArray::resize(uint32_t n) {
    if (n > Capacity) {
        reserveFor(n);
    }
    if (n <= Size) {
        for (uint32_t i = n; i < Size; ++i) {
            destroyItem(getItem(i));
        }
        Size = n;
        return;
    }
    // Counted one at a time, so a constructor that throws leaves the size correct.
    while (Size < n) {
        constructItem(getItem(Size));
        ++Size;
    }
}

void* COLvoidVectorSingleArray::insertItem(uint32_t InsertIndex) {
    COL_PRECONDITION(InsertIndex <= Size);
    if (Size == Capacity) {
        reserveFor(Size + 1);
    }
    if (InsertIndex < Size) {
        // The ranges overlap, which memmove allows. Inserting at 1 with Size 4 moves three
        // elements from slots 1 to 3 into 2 to 4.
        std::memmove(getItem(InsertIndex + 1), getItem(InsertIndex),
                     size_t(Size - InsertIndex) * ElementSize);
    }
    ++Size;
    return getItem(InsertIndex);
}

void COLvoidVectorSingleArray::rollbackInsert(uint32_t Index) {
    COL_PRECONDITION_TEXT(Index < Size, "Index < size()");
    // For the last element the length is 0 and nothing moves.
    std::memmove(getItem(Index), getItem(Index + 1), size_t(Size - Index - 1) * ElementSize);
    --Size;
}

void COLvoidVectorSingleArray::remove(uint32_t RemoveIndex) {
    COL_PRECONDITION(RemoveIndex < Size);
    // Destroyed before the shift overwrites its bytes.
    destroyItem(getItem(RemoveIndex));
    rollbackInsert(RemoveIndex);
}
