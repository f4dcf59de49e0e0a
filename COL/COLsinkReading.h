// COLsinkReading.h - a reader that pulls bytes and zero-terminated strings out of a source.
//
// The reader attaches itself as the source's next sink and keeps the chunks the source pushes in
// a buffer of its own, asking the source for more (1024 bytes at a time) only when the buffer
// holds too little. Bytes taken out are removed from the front of the buffer.
#pragma once

#include "COLsink.h"

#include <cstdint>
#include <memory>

class COLbinaryBuffer;
class COLsource;

class COLsinkReading : public COLsink {
public:
    /// Reads from source (which may be null: then only bytes already written to the reader can
    /// be read) and makes itself the source's next sink. The source keeps pointing at the reader:
    /// it must not be written out again once the reader is gone.
    explicit COLsinkReading(COLsource* source);
    ~COLsinkReading() override;
    COLsinkReading(const COLsinkReading&) = delete;
    COLsinkReading& operator=(const COLsinkReading&) = delete;

    /// Copies the next count bytes to destination and returns count. When the source ends
    /// first, only the bytes it delivered are copied and their number is returned; the rest of
    /// destination is left alone. Failed precondition "pSource != 0" when more bytes are needed
    /// and there is no source.
    uint16_t read(void* destination, uint16_t count);
    /// The next zero-terminated string, zero byte included, taken out of the stream. The text
    /// stays valid until the reader is used again. Failed preconditions "pSource != 0" when more
    /// bytes are needed and there is no source, "pStringEnd != 0" when the source ends before a
    /// zero byte.
    const char* readString();
    /// The number of bytes taken out so far.
    uint32_t countOfBytesRead() const { return CountOfBytesRead; }

    // COLsink: the source's chunks land here.
    uint32_t write(const void* data, uint32_t count) override;

private:
    /// Asks the source for one more chunk.
    void fill();

    COLsource* pSource;
    std::unique_ptr<COLbinaryBuffer> pBuffer;
    uint32_t CountOfBytesRead = 0;
};
