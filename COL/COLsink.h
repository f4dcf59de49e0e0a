// COLsink.h - the receiving end of a byte stream.
//
// A sink takes bytes through write(), may hold them back until flush(), is told when a stream
// ends (onEndStream) and may offer to take a whole source itself (readAll).
#pragma once

#include <cstdint>

class COLsource;

class COLsink {
public:
    virtual ~COLsink() = default;

    /// Takes count bytes; returns how many were taken.
    virtual uint32_t write(const void* data, uint32_t count) = 0;
    /// Passes on what is held back. Does nothing by default.
    virtual void flush() {}
    /// The stream that was writing into this sink has ended. Does nothing by default.
    virtual void onEndStream() {}
    /// True when the sink has taken the whole source itself; false (the default) lets the source
    /// push its chunks.
    virtual bool readAll(COLsource& source);
};
