// COLsourceBinary.cpp - a source whose reading range can be positioned.
#include "COLsourceBinary.h"

void COLsourceBinary::writeContentChunk(const unsigned char* content, uint32_t size, uint32_t& position,
                                        uint32_t endPosition, uint32_t count) {
    const uint32_t end = endPosition != 0 && endPosition < size ? endPosition : size;
    if (position >= end) {
        setEndOfSource(true);
        return;
    }
    COLsink& sink = next();
    if (static_cast<uint64_t>(position) + count >= end) {
        // A chunk that ends exactly at the end already marks it, so no empty call follows.
        setEndOfSource(true);
        count = end - position;
    }
    sink.write(content + position, count);
    position += count;
}
