// DOMtextBuffer.h - the store of a parsed document's names and texts, whose bytes never move.
//
// The document builder copies every name, attribute value, comment and run of character data
// once into this store, and the nodes keep the address. The store is a list of chunks: a chunk
// is never reallocated, and a text that does not fit in the current one starts a new chunk, so
// an address handed out stays valid as long as the store lives, whatever the size guessed at the
// start (a document in another encoding grows when the parser turns it into UTF-8).
//
// One run of character data may come in several pieces; extend() keeps the pieces of a run
// together, moving the run to a new chunk when the next piece does not fit behind it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class DOMtextBuffer {
public:
    /// The smallest chunk made after the first.
    static constexpr uint32_t MinimumChunk = 4096;

    DOMtextBuffer();
    ~DOMtextBuffer();

    DOMtextBuffer(const DOMtextBuffer&) = delete;
    DOMtextBuffer& operator=(const DOMtextBuffer&) = delete;

    /// Makes room for capacity more bytes in one piece: a chunk of exactly that size unless the
    /// current one has the room already. 0 does nothing.
    void reserve(uint32_t capacity);

    /// Copies length bytes, followed by a zero byte when terminate is set, and returns where
    /// they start.
    const char* store(const char* data, uint32_t length, bool terminate);
    /// Adds length bytes to the run of runLength bytes at run, which must be the last thing
    /// stored, without a zero byte (failed precondition otherwise). Returns where the run now
    /// starts: run itself when the bytes fit behind it, else a copy of the whole run in a new
    /// chunk (the old bytes stay where they were).
    const char* extend(const char* run, uint32_t runLength, const char* data, uint32_t length);

    /// The bytes held in all chunks, used or not.
    uint64_t capacity() const;
    /// The number of chunks.
    uint32_t countOfChunk() const { return static_cast<uint32_t>(Chunks.size()); }

private:
    struct Chunk {
        std::unique_ptr<char[]> Bytes;
        uint64_t Capacity;
        uint64_t Used;
    };

    /// A chunk with room for at least needed bytes, made when the current one lacks it.
    Chunk& room(uint64_t needed);
    void addChunk(uint64_t capacity);

    std::vector<Chunk> Chunks;
};
