// COLsimpleBuffer.h - an owned byte array with a size and a capacity.
//
// The buffer is a sink (bytes are written at the write position, growing the block when needed),
// a source (it pushes its content, or a positioned part of it, into the attached sink) and a
// readable (a caller pulls its content out). It is also a value: copying one copies its bytes,
// and two are equal when their bytes are. Bytes between the size and the capacity are never
// written by the buffer itself and are never read out of it.
#pragma once

#include "COLreadable.h"
#include "COLsink.h"
#include "COLsourceBinary.h"

#include <cstdint>

class COLsimpleBuffer : public COLsink, public COLsourceBinary, public COLreadable {
public:
    /// Size and capacity n; a block of n uncleared bytes when n is above 0; all positions 0.
    explicit COLsimpleBuffer(uint32_t size = 0);
    /// Takes over data, a block made with new unsigned char[size], as content of that size and
    /// capacity; the buffer frees it.
    COLsimpleBuffer(unsigned char* data, uint32_t size);
    /// A copy of the other's bytes, with capacity equal to its size and all positions 0.
    COLsimpleBuffer(const COLsimpleBuffer& other);
    ~COLsimpleBuffer() override;

    /// Resizes to the other's size and copies its bytes; this buffer's positions are kept.
    COLsimpleBuffer& operator=(const COLsimpleBuffer& other);
    /// Resizes to the text's length plus 1 and copies the text with its terminating zero, which
    /// counts in the size; positions are kept. A null text is taken as the empty text.
    COLsimpleBuffer& operator=(const char* text);

    /// Sets the size to n. Above the capacity a block of exactly n bytes replaces the old one
    /// (the content is copied, the rest is not cleared); shrinking keeps the block.
    void resize(uint32_t n);

    /// The block; null while the capacity is 0.
    unsigned char* data() { return pData; }
    const unsigned char* data() const { return pData; }
    /// One past the last byte of content.
    unsigned char* end() { return pData + Size; }
    const unsigned char* end() const { return pData + Size; }
    uint32_t size() const { return Size; }
    uint32_t capacity() const { return Capacity; }
    /// The write position of the sink side.
    uint32_t start() const { return Start; }
    void setStart(uint32_t position) { Start = position; }

    /// Failed precondition "Index < size()" past the content.
    unsigned char& operator[](uint32_t index);
    unsigned char operator[](uint32_t index) const;

    // COLsink: writes at the write position, overwriting or extending the content. When the
    // bytes pass the capacity the block grows to twice the needed length. Returns count.
    uint32_t write(const void* data, uint32_t count) override;

    // COLsourceBinary: the content from the source position to the source end position.
    void writeChunk(uint32_t count) override;
    void resetSourcePosition() override { SourcePosition = 0; }
    void setSourcePosition(uint32_t position) override { SourcePosition = position; }
    void setSourceEndPosition(uint32_t position) override { SourceEndPosition = position; }

    // COLreadable: reads the content (up to the size) from the read position.
    uint32_t read(void* destination, uint32_t count) override;
    uint32_t readPosition() const override { return ReadPosition; }
    void setReadPosition(uint32_t position) override { ReadPosition = position; }
    bool isEndOfReadable() const override { return ReadPosition >= Size; }

private:
    unsigned char* pData;
    uint32_t Start = 0;
    uint32_t ReadPosition = 0;
    uint32_t SourcePosition = 0;
    uint32_t SourceEndPosition = 0;
    uint32_t Size;
    uint32_t Capacity;
};

/// True when both hold the same number of bytes and the same bytes.
bool operator==(const COLsimpleBuffer& a, const COLsimpleBuffer& b);
inline bool operator!=(const COLsimpleBuffer& a, const COLsimpleBuffer& b) {
    return !(a == b);
}
