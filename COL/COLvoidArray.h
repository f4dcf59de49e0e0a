// COLvoidArray.h - the untyped core of COLarray: a contiguous array of elements of a fixed size.
//
// The core knows only the element size; COLarray<T> supplies the storage (allocateItems,
// freeItems) and the element assignment (copyItem). Storage grows to the smallest power of two
// above the size requested and is released only when the array is resized to 0.
#pragma once

#include <cstddef>
#include <cstdint>

/// The capacity that arrays and vectors choose for a request of n elements: the smallest power
/// of two strictly greater than n (0 gives 1, 1 gives 2, 2 and 3 give 4, 4 to 7 give 8).
/// Throws "Out of memory" (0x80000500) for n of 2^31 or more, which no power of two above fits.
uint32_t COLpowerOfTwoCapacity(uint32_t n);

class COLvoidArray {
public:
    /// An empty array without storage.
    explicit COLvoidArray(uint32_t elementSize);
    /// Releases nothing: the typed array resizes to 0 first.
    virtual ~COLvoidArray() = default;
    COLvoidArray(const COLvoidArray&) = delete;
    COLvoidArray& operator=(const COLvoidArray&) = delete;

    /// Sets the size to n. Growing beyond the capacity allocates storage for
    /// COLpowerOfTwoCapacity(n) elements and copies the old elements into it with copyItem;
    /// shrinking keeps the storage and leaves the dropped elements as they are; 0 releases the
    /// storage. "Out of memory" (0x80000500) when storage cannot be had; the array is unchanged.
    void resize(uint32_t n);
    /// resize(0).
    void clear() { resize(0); }
    /// Inserts a copy of the element before position InsertIndex (which may equal the size).
    /// Failed precondition "InsertIndex <= Size".
    void insertItem(const void* element, uint32_t InsertIndex);
    /// insertItem at the end.
    void addItem(const void* element) { insertItem(element, Size); }
    /// Removes the element at RemoveIndex; the later ones are copied one place down and the
    /// last element stays in the storage, unused. Failed precondition "RemoveIndex < Size".
    void remove(uint32_t RemoveIndex);

    /// The storage; null while the capacity is 0.
    void* data() const { return Data; }
    uint32_t size() const { return Size; }
    uint32_t capacity() const { return Capacity; }
    uint32_t elementSize() const { return ElementSize; }

protected:
    /// Storage for count elements, or null when it cannot be had.
    virtual void* allocateItems(uint32_t count) = 0;
    /// Releases storage from allocateItems.
    virtual void freeItems(void* storage) = 0;
    /// Assigns the element at source to the element at destination.
    virtual void copyItem(const void* source, void* destination) = 0;

    /// The address of element index, unchecked.
    void* itemAddress(uint32_t index) const { return static_cast<char*>(Data) + size_t(index) * ElementSize; }

private:
    uint32_t ElementSize;
    void* Data;
    uint32_t Size;
    uint32_t Capacity;
};
