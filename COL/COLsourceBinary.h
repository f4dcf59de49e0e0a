// COLsourceBinary.h - a source whose reading range can be positioned.
//
// The base of the byte buffers and of the binary file: besides restarting from the first byte, a
// caller may move the source to any position and stop it early at an end position.
#pragma once

#include "COLsource.h"

#include <cstdint>

class COLsourceBinary : public COLsource {
public:
    explicit COLsourceBinary(COLsink* next = nullptr) : COLsource(next) {}
    ~COLsourceBinary() override = default;

    /// The next chunk starts at this byte.
    virtual void setSourcePosition(uint32_t position) = 0;
    /// The source ends before this byte; 0 means at the end of the content.
    virtual void setSourceEndPosition(uint32_t position) = 0;

protected:
    /// The chunk step shared by the in-memory sources: writes at most count bytes of content, from
    /// position on and before the end (endPosition when it is not 0 and below size, else size), to
    /// the next sink; marks the end of source when the chunk reaches that end or nothing is left.
    /// Position grows by the bytes written. "pNext != 0" without a next sink.
    void writeContentChunk(const unsigned char* content, uint32_t size, uint32_t& position,
                           uint32_t endPosition, uint32_t count);
};
