// COLvoidVectorIndexedArray.h - a vector core that keeps its elements in fixed slots.
//
// Elements live in the slots of one raw block and never move while the block keeps its size;
// inserting and removing reorder only the array of slot numbers (IndexArray), and unused slot
// numbers wait in FreeArray. The block itself grows to the smallest power of two above the
// size needed, moving the slots' bytes. A typed vector supplies constructItem and destroyItem.
#pragma once

#include <cstdint>
#include <memory>

class COLvoidVectorIndexedArray {
public:
    /// An empty vector: no block, both slot-number arrays empty.
    explicit COLvoidVectorIndexedArray(uint32_t elementSize);
    /// Frees the block and the slot-number arrays without destroying elements: the typed vector
    /// destroys them first.
    virtual ~COLvoidVectorIndexedArray();
    COLvoidVectorIndexedArray(const COLvoidVectorIndexedArray&) = delete;
    COLvoidVectorIndexedArray& operator=(const COLvoidVectorIndexedArray&) = delete;

    /// The number of elements (the size of IndexArray).
    uint32_t size() const;
    /// The number of slots, used or free.
    uint32_t capacity() const;

    /// Sets the size to n. Growing takes slots from the end of FreeArray and constructs an
    /// element in each; shrinking destroys the elements from n on in ascending order and gives
    /// their slots back. "Out of memory" (0x80000500) when the block cannot grow.
    void resize(uint32_t n);
    /// resize(0).
    void clear() { resize(0); }
    /// Removes the last element. Failed precondition "RemoveIndex < size()" when empty.
    void pop_back() { remove(size() - 1); }

    /// Takes a free slot for position InsertIndex (which may equal the size) and returns its
    /// address, raw and unconstructed. Failed precondition "InsertIndex <= size()".
    void* insertItem(uint32_t InsertIndex);
    /// Gives the slot of position Index back without destroying anything. Failed precondition
    /// "Index < size()".
    void rollbackInsert(uint32_t Index);
    /// Destroys the element at RemoveIndex and gives its slot back. Failed precondition
    /// "RemoveIndex < size()".
    void remove(uint32_t RemoveIndex);
    /// The address of the element at Index. Failed precondition "Index >= 0 && Index < size()".
    void* getItem(uint32_t Index) const;

protected:
    /// Runs the element type's destructor on the element at the address.
    virtual void destroyItem(void* item) = 0;
    /// Default-constructs an element at the address.
    virtual void constructItem(void* item) = 0;

    /// Whether the address lies inside the block.
    bool holdsAddress(const void* address) const;

private:
    void reserveFor(uint32_t n);
    void* slotAddress(uint32_t slot) const;

    struct Member;
    std::unique_ptr<Member> pMember;
};
