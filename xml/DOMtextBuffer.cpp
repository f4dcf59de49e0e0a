// DOMtextBuffer.cpp - the store of a parsed document's names and texts, whose bytes never move.
#include "DOMtextBuffer.h"

#include "COLerror.h"

#include <algorithm>
#include <cstring>

// Stores texts back to back in the last chunk and adds another chunk when the space left is too
// small. Earlier chunks are not filled further, but they stay allocated because nodes point into
// them. Both store and extend get their space from room.
DOMtextBuffer::DOMtextBuffer() = default;

DOMtextBuffer::~DOMtextBuffer() = default;

void DOMtextBuffer::reserve(uint32_t capacity) {
    if (capacity == 0) {
        return;
    }
    if (Chunks.empty() || Chunks.back().Capacity - Chunks.back().Used < capacity) {
        addChunk(capacity);
    }
}

void DOMtextBuffer::addChunk(uint64_t capacity) {
    Chunks.push_back(Chunk{std::unique_ptr<char[]>(new char[capacity]), capacity, 0});
}

DOMtextBuffer::Chunk& DOMtextBuffer::room(uint64_t needed) {
    if (Chunks.empty() || Chunks.back().Capacity - Chunks.back().Used < needed) {
        // Twice the need, so that a run that keeps moving is copied a bounded number of times.
        uint64_t capacity = std::max<uint64_t>(MinimumChunk, 2 * needed);
        if (!Chunks.empty()) {
            // A chunk is never smaller than the one before: a need of 3000 asks for 6000, but
            // after a chunk of 10000 it gets 10000.
            capacity = std::max(capacity, Chunks.back().Capacity);
        }
        addChunk(capacity);
    }
    return Chunks.back();
}

const char* DOMtextBuffer::store(const char* data, uint32_t length, bool terminate) {
    // Widened first, since a length of 0xFFFFFFFF plus the zero byte would wrap to 0 in 32 bits.
    Chunk& chunk = room(static_cast<uint64_t>(length) + (terminate ? 1 : 0));
    char* start = chunk.Bytes.get() + chunk.Used;
    if (length != 0) {
        std::memcpy(start, data, length);
    }
    chunk.Used += length;
    if (terminate) {
        start[length] = '\0';
        ++chunk.Used;
    }
    return start;
}

const char* DOMtextBuffer::extend(const char* run, uint32_t runLength, const char* data, uint32_t length) {
    // A text stored with its zero byte fails here, because the used part ends one byte after it.
    COL_PRECONDITION(!Chunks.empty() && run + runLength == Chunks.back().Bytes.get() + Chunks.back().Used);
    Chunk& last = Chunks.back();
    if (last.Capacity - last.Used >= length) {
        store(data, length, false);
        return run;
    }
    // Room for both parts is requested at once, so the store below lands directly behind the
    // copied run. The reference last may dangle after this call, but run stays valid: growing the
    // list moves only the chunks' pointers.
    Chunk& chunk = room(static_cast<uint64_t>(runLength) + length);
    char* start = chunk.Bytes.get() + chunk.Used;
    std::memcpy(start, run, runLength);
    chunk.Used += runLength;
    store(data, length, false);
    return start;
}

uint64_t DOMtextBuffer::capacity() const {
    uint64_t total = 0;
    for (const Chunk& chunk : Chunks) {
        total += chunk.Capacity;
    }
    return total;
}
