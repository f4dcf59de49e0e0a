// COLvoidVectorSingleArray.h - the untyped core of COLvector: elements in one raw block.
//
// The core keeps constructed elements at the front of one block of capacity x element size bytes
// and moves them as raw bytes when the block grows and when elements are inserted or removed:
// an element type kept here must stay valid when its bytes move to another address (strings,
// plain pointers, COLownerPtr and plain records do). Only the element that is created or removed
// is constructed or destroyed, through the typed vector's constructItem and destroyItem. The
// capacity grows to the smallest power of two above the size needed and never shrinks.
#pragma once

#include <cstddef>
#include <cstdint>

class COLvoidVectorSingleArray {
public:
    /// An empty vector without a block.
    explicit COLvoidVectorSingleArray(uint32_t elementSize);
    /// Frees the block without touching the elements: the typed vector destroys them first.
    virtual ~COLvoidVectorSingleArray();
    COLvoidVectorSingleArray(const COLvoidVectorSingleArray&) = delete;
    COLvoidVectorSingleArray& operator=(const COLvoidVectorSingleArray&) = delete;

    /// Sets the size to n: destroys the elements from n on in ascending order, or constructs
    /// the new ones in ascending order after growing the block. Shrinking keeps the block.
    /// "Out of memory" (0x80000500) when the block cannot grow; the vector is unchanged.
    void resize(uint32_t n);
    /// resize(0); the block stays.
    void clear() { resize(0); }
    /// Removes the last element. Failed precondition "RemoveIndex < Size" when empty.
    void pop_back() { remove(Size - 1); }

    /// Opens a raw, unconstructed slot at InsertIndex (which may equal the size) by moving the
    /// later elements up, and returns its address; the caller constructs the element there.
    /// Failed precondition "InsertIndex <= Size"; "Out of memory" (0x80000500) when the block
    /// cannot grow.
    void* insertItem(uint32_t InsertIndex);
    /// Closes the slot at Index again without destroying anything. Failed precondition
    /// "Index < size()".
    void rollbackInsert(uint32_t Index);
    /// Destroys the element at RemoveIndex and closes the gap. Failed precondition
    /// "RemoveIndex < Size".
    void remove(uint32_t RemoveIndex);

    /// The address of element index, unchecked.
    void* getItem(uint32_t index) const { return Items + size_t(index) * ElementSize; }
    uint32_t size() const { return Size; }
    uint32_t capacity() const { return Capacity; }

protected:
    /// Runs the element type's destructor on the element at the address.
    virtual void destroyItem(void* item) = 0;
    /// Default-constructs an element at the address.
    virtual void constructItem(void* item) = 0;

    /// Whether the address lies inside the block.
    bool holdsAddress(const void* address) const {
        const char* byte = static_cast<const char*>(address);
        return Items && byte >= Items && byte < Items + size_t(Capacity) * ElementSize;
    }

private:
    /// Grows the block to COLpowerOfTwoCapacity(n) slots, moving the elements' bytes.
    void reserveFor(uint32_t n);

    char* Items;
    uint32_t ElementSize;
    uint32_t Size;
    uint32_t Capacity;
};
