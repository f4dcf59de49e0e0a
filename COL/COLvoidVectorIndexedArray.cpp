// COLvoidVectorIndexedArray.cpp - a vector core that keeps its elements in fixed slots.
#include "COLvoidVectorIndexedArray.h"

#include "COLarray.h"
#include "COLerror.h"

#include <cstdlib>

// Stores elements in numbered slots of one raw block and keeps their order separately, as a list
// of slot numbers. A slot number moves from FreeArray to IndexArray when a position is created and
// back when it is removed, so insertion in the middle shifts numbers instead of elements.
// reserveFor enlarges the block and lists the new slots as free. Growth can move the block, so
// element addresses last only until then.
struct COLvoidVectorIndexedArray::Member {
    char* Data = nullptr;
    uint32_t ElementSize = 0;
    /// For each position in order, the slot that holds its element.
    COLarray<unsigned int> IndexArray;
    /// The slots not in use.
    COLarray<unsigned int> FreeArray;
};

COLvoidVectorIndexedArray::COLvoidVectorIndexedArray(uint32_t elementSize) : pMember(new Member) {
    pMember->ElementSize = elementSize;
}

COLvoidVectorIndexedArray::~COLvoidVectorIndexedArray() { std::free(pMember->Data); }

uint32_t COLvoidVectorIndexedArray::size() const { return pMember->IndexArray.size(); }

// A listed slot is either in use or free, so the two lists together give the slot count.
uint32_t COLvoidVectorIndexedArray::capacity() const {
    return pMember->IndexArray.size() + pMember->FreeArray.size();
}

void* COLvoidVectorIndexedArray::slotAddress(uint32_t slot) const {
    return pMember->Data + size_t(slot) * pMember->ElementSize;
}

void COLvoidVectorIndexedArray::reserveFor(uint32_t n) {
    const uint32_t oldCapacity = capacity();
    const uint32_t newCapacity = COLpowerOfTwoCapacity(n);
    // With no block yet, realloc allocates one. On failure the old block remains valid and Data
    // still points to it.
    void* block = std::realloc(pMember->Data, size_t(newCapacity) * pMember->ElementSize);
    if (!block) {
        throw COLerror("Out of memory", COL_ERROR_RESOURCE);
    }
    pMember->Data = static_cast<char*>(block);
    // Slots beyond the capacity are never in use, so a failure here only leaves some of the new
    // slots unlisted until the next growth lists them.
    for (uint32_t slot = oldCapacity; slot < newCapacity; ++slot) {
        // Listed in ascending order but taken from the end: after a first resize(3) the capacity
        // is 4 and positions 0, 1 and 2 use slots 3, 2 and 1.
        pMember->FreeArray.addItem(slot);
    }
}

void COLvoidVectorIndexedArray::resize(uint32_t n) {
    COLarray<unsigned int>& indexArray = pMember->IndexArray;
    COLarray<unsigned int>& freeArray = pMember->FreeArray;
    if (n > capacity()) {
        reserveFor(n);
    }
    const uint32_t oldSize = indexArray.size();
    if (n > oldSize) {
        while (indexArray.size() < n) {
            const unsigned int slot = freeArray[freeArray.size() - 1];
            constructItem(slotAddress(slot));
            try {
                indexArray.addItem(slot);
            } catch (...) {
                // The element has no position yet, so a later resize would not find it to destroy
                // it.
                destroyItem(slotAddress(slot));
                throw;
            }
            // The slot leaves the free list only once its element is built and listed; an
            // exception before that leaves it free.
            freeArray.remove(freeArray.size() - 1);
        }
        return;
    }
    for (uint32_t i = n; i < oldSize; ++i) {
        destroyItem(slotAddress(indexArray[i]));
    }
    // Slots go back from the last position down, after the destructor loop has finished looking
    // them up. Shrinking from 4 to 2 returns the slot of position 3, then that of position 2,
    // which is reused first.
    for (uint32_t i = n; i < oldSize; ++i) {
        freeArray.addItem(indexArray[indexArray.size() - 1]);
        indexArray.remove(indexArray.size() - 1);
    }
}

void* COLvoidVectorIndexedArray::insertItem(uint32_t InsertIndex) {
    COL_PRECONDITION(InsertIndex <= size());
    // Equality means the free list is empty, and the code below needs one entry in it.
    if (size() == capacity()) {
        reserveFor(size() + 1);
    }
    COLarray<unsigned int>& freeArray = pMember->FreeArray;
    const unsigned int slot = freeArray[freeArray.size() - 1];
    // With IndexArray 3, 2 and free slot 1, inserting at 0 gives 1, 3, 2 while the elements in
    // slots 3 and 2 stay put.
    pMember->IndexArray.insertItem(slot, InsertIndex);
    freeArray.remove(freeArray.size() - 1);
    return slotAddress(slot);
}

void COLvoidVectorIndexedArray::rollbackInsert(uint32_t Index) {
    COL_PRECONDITION(Index < size());
    pMember->FreeArray.addItem(pMember->IndexArray[Index]);
    pMember->IndexArray.remove(Index);
}

void COLvoidVectorIndexedArray::remove(uint32_t RemoveIndex) {
    COL_PRECONDITION(RemoveIndex < size());
    // Must come first, as the position's slot number is lost once rollbackInsert has run.
    destroyItem(getItem(RemoveIndex));
    rollbackInsert(RemoveIndex);
}

void* COLvoidVectorIndexedArray::getItem(uint32_t Index) const {
    COL_PRECONDITION_TEXT(Index < size(), "Index >= 0 && Index < size()");
    return slotAddress(pMember->IndexArray[Index]);
}

// Covers free slots as well as used ones, so a true result does not mean that a live element is
// there.
bool COLvoidVectorIndexedArray::holdsAddress(const void* address) const {
    const char* byte = static_cast<const char*>(address);
    return pMember->Data && byte >= pMember->Data &&
           byte < pMember->Data + size_t(capacity()) * pMember->ElementSize;
}
