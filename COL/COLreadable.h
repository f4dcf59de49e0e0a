// COLreadable.h - an object that a caller pulls bytes out of.
//
// The pull side of the simple buffer and of the binary file: read copies bytes from the read
// position into the caller's memory and moves the position on.
#pragma once

#include <cstdint>

class COLreadable {
public:
    virtual ~COLreadable() = default;

    /// Copies up to count bytes from the read position to destination; returns how many were
    /// copied (fewer near the end, 0 at the end) and moves the read position on by that many.
    virtual uint32_t read(void* destination, uint32_t count) = 0;
    /// The position of the next byte to read.
    virtual uint32_t readPosition() const = 0;
    virtual void setReadPosition(uint32_t position) = 0;
    /// True once the read position has reached the end.
    virtual bool isEndOfReadable() const = 0;
};
