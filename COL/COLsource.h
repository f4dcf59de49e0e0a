// COLsource.h - the producing end of a byte stream.
//
// A source pushes its bytes, chunk by chunk, into the sink attached to it. writeAll() is the copy
// loop that every caller uses; a source can be written out again after it has ended.
#pragma once

#include "COLattachedSink.h"

#include <cstdint>

class COLsource : public COLattachedSink {
public:
    /// The chunk size every caller of writeAll passes.
    static constexpr uint32_t COL_SOURCE_DEFAULT_CHUNK_SIZE = 1024;

    explicit COLsource(COLsink* next = nullptr) : COLattachedSink(next) {}
    COLsource(const COLsource& other) : COLattachedSink(), EndOfSource(other.EndOfSource) {}
    COLsource& operator=(const COLsource&) { return *this; }
    ~COLsource() override = default;

    virtual bool isEndOfSource() const { return EndOfSource; }
    void setEndOfSource(bool end) { EndOfSource = end; }

    /// Writes at most count of the next bytes to the next sink; sets the end of source once the
    /// last byte has gone.
    virtual void writeChunk(uint32_t count) = 0;
    /// Starts again from the first byte.
    virtual void resetSourcePosition() = 0;

    /// Copies the whole source into the next sink: offers it to the sink's readAll, else writes
    /// chunks until the end and flushes; then tells the sink the stream ended and resets the
    /// position. Throws when there is no next sink.
    void writeAll(uint32_t chunkSize);

private:
    bool EndOfSource = false;
};
