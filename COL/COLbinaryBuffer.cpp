// COLbinaryBuffer.cpp - a growable byte queue.
#include "COLbinaryBuffer.h"

#include "COLerror.h"
#include "COLstring.h"
#include "PLTmemory.h"

#include <cstring>
#include <new>

namespace {

// The capacity alone decides where a block comes from, so a block must be freed with the capacity
// it was made with. Exactly 1 MiB still comes from the allocator; one byte more is mapped.
bool mapped(uint64_t capacity) { return capacity > COLbinaryBuffer::LargestHeapBlock; }

/// A block of capacity bytes (none for 0): from the allocator, or mapped past LargestHeapBlock,
/// so that freeing it gives its pages back to the system.
unsigned char* newBlock(uint64_t capacity) {
    if (capacity == 0) {
        return nullptr;
    }
    if (!mapped(capacity)) {
        return new unsigned char[capacity];
    }
    void* block = PLTmapMemory(capacity);
    // A failed mapping is turned into the exception that new throws, so callers handle one kind of
    // failure.
    if (!block) {
        throw std::bad_alloc();
    }
    return static_cast<unsigned char*>(block);
}

// An empty buffer's null block with capacity 0 goes to delete[], which ignores null.
void deleteBlock(unsigned char* block, uint64_t capacity) {
    if (mapped(capacity)) {
        PLTunmapMemory(block, capacity);
    } else {
        delete[] block;
    }
}

} // namespace

// The content is the Length bytes from pData + Start; the bytes before it have been consumed and
// the bytes after it are free.
struct COLbinaryBuffer::Member {
    unsigned char* pData = nullptr;
    uint32_t Capacity = 0;
    uint32_t Start = 0;
    // Both source positions count from the first byte of content, and removing bytes from the
    // front does not adjust them.
    uint32_t SourcePosition = 0;
    uint32_t SourceEndPosition = 0;
    uint32_t Length = 0;
    // A factor when GrowType is 0, otherwise a step in bytes.
    uint32_t GrowAmount = 2;
    COLgrowType GrowType = 0;

    ~Member() { deleteBlock(pData, Capacity); }
};

COLbinaryBuffer::COLbinaryBuffer(uint32_t initialCapacity, COLgrowType growType, uint32_t growAmount)
    : pMember(new Member) {
    // The capacity is set only once the block exists, so if the allocation throws, Member is
    // destroyed with a null block and capacity 0.
    pMember->pData = newBlock(initialCapacity);
    pMember->Capacity = initialCapacity;
    pMember->GrowType = growType;
    pMember->GrowAmount = growAmount;
}

// Runs on a buffer that has no block yet, so nothing is freed. "abc" gives capacity 4 and length
// 3; a null text counts as empty and gives capacity 1 and length 0.
void COLbinaryBuffer::copyText(const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    // The length plus the terminating zero must still fit in 32 bits.
    if (length >= UINT32_MAX) {
        throw std::bad_alloc();
    }
    pMember->pData = newBlock(length + 1);
    std::memcpy(pMember->pData, text ? text : "", length + 1);
    pMember->Capacity = static_cast<uint32_t>(length + 1);
    pMember->Length = static_cast<uint32_t>(length);
}

// Defined here because the unique_ptr needs the complete Member type to delete it.
COLbinaryBuffer::~COLbinaryBuffer() = default;

bool COLbinaryBuffer::bufferOkay() const {
    // Added in 64 bits, so a sum past 32 bits cannot wrap around and pass the check.
    return static_cast<uint64_t>(pMember->Start) + pMember->Length <= pMember->Capacity &&
           (pMember->pData != nullptr || pMember->Capacity == 0);
}

void COLbinaryBuffer::checkOnEntry() const { COL_PRECONDITION(bufferOkay()); }

void COLbinaryBuffer::checkOnExit() const { COL_POSTCONDITION(bufferOkay()); }

unsigned char* COLbinaryBuffer::data() { return pMember->pData; }
const unsigned char* COLbinaryBuffer::data() const { return pMember->pData; }
unsigned char* COLbinaryBuffer::start() { return pMember->pData + pMember->Start; }
const unsigned char* COLbinaryBuffer::start() const { return pMember->pData + pMember->Start; }
uint32_t COLbinaryBuffer::size() const { return pMember->Length; }
uint32_t COLbinaryBuffer::capacity() const { return pMember->Capacity; }

// Called only when needed exceeds the capacity, so the new block is always larger and a mapped
// block stays mapped. By factor, 1024 with amount 2 and 3000 needed goes through 2048 to 4096.
void COLbinaryBuffer::grow(uint64_t needed) {
    if (needed > UINT32_MAX) {
        throw std::bad_alloc();
    }
    Member& m = *pMember;
    uint64_t capacity;
    if (m.GrowType == 0) {
        capacity = m.Capacity != 0 ? m.Capacity : 10;
        while (capacity < needed) {
            const uint64_t larger = capacity * m.GrowAmount;
            // A factor below 2 would never get there.
            capacity = larger > capacity ? larger : needed;
        }
    } else {
        // Rounds up past the need: with steps of 100, 250 gives 300, and 300 gives 400 because an
        // exact multiple gets one more step.
        capacity = m.GrowAmount != 0 ? (needed / m.GrowAmount + 1) * m.GrowAmount : needed;
    }
    // When rounding passes 32 bits, the exact need, already checked above, is used instead.
    if (capacity > UINT32_MAX) {
        capacity = needed;
    }
    if (mapped(m.Capacity)) {
        // The pages move as they are, without a copy, and only those touched are resident.
        if (m.Start > 0) {
            std::memmove(m.pData, m.pData + m.Start, m.Length);
        }
        void* block = PLTremapMemory(m.pData, m.Capacity, capacity);
        if (!block) {
            // The content has already moved to the front, so Start must follow even though growing
            // failed.
            m.Start = 0;
            throw std::bad_alloc();
        }
        m.pData = static_cast<unsigned char*>(block);
    } else {
        // The new block is made before the old one is freed, so a failed allocation leaves the
        // buffer unchanged. Growth from the heap to a mapped block also takes this path.
        unsigned char* block = newBlock(capacity);
        if (m.Length > 0) {
            std::memcpy(block, m.pData + m.Start, m.Length);
        }
        deleteBlock(m.pData, m.Capacity);
        m.pData = block;
    }
    m.Start = 0;
    m.Capacity = static_cast<uint32_t>(capacity);
}

unsigned char* COLbinaryBuffer::getSpaceForNewChunk(uint32_t count) {
    checkOnEntry();
    Member& m = *pMember;
    // Compared by subtraction, which cannot go below 0 since Length never exceeds Capacity,
    // whereas Length + count could overflow. With capacity 10, Start 6, Length 3 and count 4, the
    // total fits but the end would be at 13, so the content moves to the front and the new space
    // begins at offset 3.
    if (count <= m.Capacity - m.Length) {
        if (static_cast<uint64_t>(m.Start) + m.Length + count > m.Capacity) {
            std::memmove(m.pData, m.pData + m.Start, m.Length);
            m.Start = 0;
        }
    } else {
        grow(static_cast<uint64_t>(m.Length) + count);
    }
    unsigned char* space = m.pData + m.Start + m.Length;
    m.Length += count;
    checkOnExit();
    return space;
}

void COLbinaryBuffer::setAmountNotUsed(uint32_t CountOfBytesNotUsed) {
    checkOnEntry();
    COL_PRECONDITION(pMember->Length >= CountOfBytesNotUsed);
    pMember->Length -= CountOfBytesNotUsed;
    checkOnExit();
}

// The data must not lie in this buffer, since making room may move or free the block; addBuffer
// handles that case.
void COLbinaryBuffer::addChunk(const void* data, uint32_t count) {
    unsigned char* space = getSpaceForNewChunk(count);
    if (count > 0) {
        std::memcpy(space, data, count);
    }
}

void COLbinaryBuffer::addBuffer(const COLbinaryBuffer& other) {
    // Read before making room, which raises the size when the other buffer is this one.
    const uint32_t count = other.size();
    unsigned char* space = getSpaceForNewChunk(count);
    // Read the other's start only now: when it is this buffer, making room may have moved it.
    if (count > 0) {
        std::memcpy(space, other.start(), count);
    }
}

void COLbinaryBuffer::removeChunkFromStart(uint32_t count) {
    checkOnEntry();
    Member& m = *pMember;
    // Asking for more than there is empties the buffer instead of failing.
    if (count >= m.Length) {
        m.Start = 0;
        m.Length = 0;
    } else {
        m.Start += count;
        m.Length -= count;
    }
    checkOnExit();
}

unsigned char COLbinaryBuffer::operator[](uint32_t Position) const {
    checkOnEntry();
    COL_PRECONDITION(Position < pMember->Length);
    return pMember->pData[pMember->Start + Position];
}

void COLbinaryBuffer::checkRange(uint32_t StartPosition, uint32_t EndPosition) const {
    // The start must be inside the content, so an empty buffer refuses even the range 0 to 0;
    // elsewhere an equal start and end give an empty range.
    COL_PRECONDITION(StartPosition < pMember->Length);
    COL_PRECONDITION(EndPosition <= pMember->Length);
    COL_PRECONDITION(EndPosition >= StartPosition);
}

void COLbinaryBuffer::copyToString(COLstring& string, uint32_t StartPosition, uint32_t EndPosition) const {
    checkOnEntry();
    checkRange(StartPosition, EndPosition);
    string =
        COLstring(reinterpret_cast<const char*>(start()) + StartPosition, 0, EndPosition - StartPosition);
}

void COLbinaryBuffer::copyToBuffer(COLbinaryBuffer& buffer, uint32_t StartPosition,
                                   uint32_t EndPosition) const {
    checkOnEntry();
    buffer.checkOnEntry();
    checkRange(StartPosition, EndPosition);
    const uint32_t count = EndPosition - StartPosition;
    // An empty range gives a null block, matching the capacity of 0 set below.
    unsigned char* block = newBlock(count);
    if (count > 0) {
        std::memcpy(block, start() + StartPosition, count);
    }
    // Made before the old block goes, so that a buffer may copy part of itself into itself.
    Member& target = *buffer.pMember;
    deleteBlock(target.pData, target.Capacity);
    target.pData = block;
    target.Start = 0;
    target.Length = count;
    // The capacity is exact, so the next append of at least one byte has to grow the block.
    target.Capacity = count;
    buffer.checkOnExit();
}

uint32_t COLbinaryBuffer::write(const void* data, uint32_t count) {
    addChunk(data, count);
    return count;
}

void COLbinaryBuffer::writeChunk(uint32_t count) {
    checkOnEntry();
    writeContentChunk(start(), pMember->Length, pMember->SourcePosition, pMember->SourceEndPosition, count);
}

void COLbinaryBuffer::resetSourcePosition() { pMember->SourcePosition = 0; }
void COLbinaryBuffer::setSourcePosition(uint32_t position) { pMember->SourcePosition = position; }
void COLbinaryBuffer::setSourceEndPosition(uint32_t position) { pMember->SourceEndPosition = position; }
