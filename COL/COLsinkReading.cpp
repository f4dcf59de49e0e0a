// COLsinkReading.cpp - a reader that pulls bytes and zero-terminated strings out of a source.
#include "COLsinkReading.h"

#include "COLbinaryBuffer.h"
#include "COLerror.h"
#include "COLsource.h"

#include <cstring>

// Turns a source that pushes into a reader that pulls. read and readString look in pBuffer first
// and call fill while it holds too little; fill makes the source push one chunk, which comes back
// through write into pBuffer.
COLsinkReading::COLsinkReading(COLsource* source) : pSource(source), pBuffer(new COLbinaryBuffer) {
    if (pSource) {
        pSource->setNext(this);
    }
}

COLsinkReading::~COLsinkReading() = default;

uint32_t COLsinkReading::write(const void* data, uint32_t count) {
    pBuffer->addChunk(data, count);
    return count;
}

void COLsinkReading::fill() {
    COL_PRECONDITION(pSource != 0);
    pSource->writeChunk(COLsource::COL_SOURCE_DEFAULT_CHUNK_SIZE);
}

uint16_t COLsinkReading::read(void* destination, uint16_t count) {
    while (pBuffer->size() < count && !(pSource && pSource->isEndOfSource())) {
        fill();
    }
    // The buffer is short here only when the source has ended; its size is then below count and so
    // fits in 16 bits.
    const uint16_t available = pBuffer->size() < count ? static_cast<uint16_t>(pBuffer->size()) : count;
    if (available > 0) {
        std::memcpy(destination, pBuffer->start(), available);
        pBuffer->removeChunkFromStart(available);
    }
    CountOfBytesRead += available;
    return available;
}

const char* COLsinkReading::readString() {
    // Each pass searches only the bytes that arrived since the last one.
    uint32_t searched = 0;
    const void* pStringEnd = nullptr;
    for (;;) {
        const uint32_t size = pBuffer->size();
        if (size > searched) {
            pStringEnd = std::memchr(pBuffer->start() + searched, 0, size - searched);
            searched = size;
        }
        // The end is tested after the search, because the last chunk can bring the zero byte and
        // set the end together.
        if (pStringEnd || (pSource && pSource->isEndOfSource())) {
            break;
        }
        fill();
    }
    COL_PRECONDITION(pStringEnd != 0);
    const char* text = reinterpret_cast<const char*>(pBuffer->start());
    // The length counts the zero byte too: for "abc" it is 4.
    const uint32_t length = static_cast<uint32_t>(static_cast<const char*>(pStringEnd) - text) + 1;
    pBuffer->removeChunkFromStart(length);
    CountOfBytesRead += length;
    return text;
}
