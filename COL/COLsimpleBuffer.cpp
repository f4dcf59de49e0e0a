// COLsimpleBuffer.cpp - an owned byte array with a size and a capacity.
#include "COLsimpleBuffer.h"

#include "COLerror.h"

#include <cstring>
#include <new>

// Keeps one heap block with a used size and a capacity, and lets it be filled, pushed out and
// pulled from through separate positions. write works at Start, writeChunk at SourcePosition and
// read at ReadPosition, so one direction does not move another. Growth goes through resize, which
// may replace the block, so pointers taken from data() or end() do not outlast it.
COLsimpleBuffer::COLsimpleBuffer(uint32_t size)
    : pData(size > 0 ? new unsigned char[size] : nullptr), Size(size), Capacity(size) {}

COLsimpleBuffer::COLsimpleBuffer(unsigned char* data, uint32_t size)
    : pData(data), Size(size), Capacity(size) {}

COLsimpleBuffer::COLsimpleBuffer(const COLsimpleBuffer& other)
    : COLsink(), COLsourceBinary(), COLreadable(),
      pData(other.Size > 0 ? new unsigned char[other.Size] : nullptr), Size(other.Size),
      Capacity(other.Size) {
    if (Size > 0) {
        std::memcpy(pData, other.pData, Size);
    }
}

COLsimpleBuffer::~COLsimpleBuffer() {
    delete[] pData;
}

COLsimpleBuffer& COLsimpleBuffer::operator=(const COLsimpleBuffer& other) {
    if (this != &other) {
        resize(other.Size);
        if (Size > 0) {
            std::memcpy(pData, other.pData, Size);
        }
    }
    return *this;
}

COLsimpleBuffer& COLsimpleBuffer::operator=(const char* text) {
    if (!text) {
        text = "";
    }
    const size_t length = std::strlen(text);
    // The stored size is length + 1, which must still fit in 32 bits.
    if (length >= UINT32_MAX) {
        throw std::bad_alloc();
    }
    resize(static_cast<uint32_t>(length + 1));
    std::memcpy(pData, text, length + 1);
    return *this;
}

void COLsimpleBuffer::resize(uint32_t n) {
    if (n > Capacity) {
        // The new block is allocated before the old one is freed, so a failed allocation leaves
        // the buffer as it was.
        unsigned char* block = new unsigned char[n];
        if (Size > 0) {
            std::memcpy(block, pData, Size);
        }
        delete[] pData;
        pData = block;
        Capacity = n;
    }
    Size = n;
}

unsigned char& COLsimpleBuffer::operator[](uint32_t Index) {
    COL_PRECONDITION(Index < size());
    return pData[Index];
}

unsigned char COLsimpleBuffer::operator[](uint32_t Index) const {
    COL_PRECONDITION(Index < size());
    return pData[Index];
}

uint32_t COLsimpleBuffer::write(const void* data, uint32_t count) {
    const uint64_t needed = static_cast<uint64_t>(Start) + count;
    if (needed > Capacity) {
        // Twice the needed length, so that a run of small writes does not reallocate each time.
        if (needed * 2 > UINT32_MAX) {
            throw std::bad_alloc();
        }
        // The first resize sets the capacity and the second brings the size back: with Start 10,
        // count 6 and capacity 12, needed is 16, the capacity becomes 32 and the size 16.
        resize(static_cast<uint32_t>(needed * 2));
        resize(static_cast<uint32_t>(needed));
    }
    if (count > 0) {
        std::memcpy(pData + Start, data, count);
    }
    Start += count;
    // Overwriting inside the content leaves the size alone; a write that passes the end raises it.
    if (Start > Size) {
        Size = Start;
    }
    return count;
}

void COLsimpleBuffer::writeChunk(uint32_t count) {
    writeContentChunk(pData, Size, SourcePosition, SourceEndPosition, count);
}

uint32_t COLsimpleBuffer::read(void* destination, uint32_t count) {
    // The position can lie past the size after a shrink or setReadPosition; returning here keeps
    // the subtraction below from wrapping.
    if (ReadPosition >= Size) {
        return 0;
    }
    if (count > Size - ReadPosition) {
        count = Size - ReadPosition;
    }
    std::memcpy(destination, pData + ReadPosition, count);
    ReadPosition += count;
    return count;
}

bool operator==(const COLsimpleBuffer& a, const COLsimpleBuffer& b) {
    return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}
