// COLfifoBufferRead.h - a scoped read out of a COLfifoBuffer.
//
// The request hands out up to a number of queued bytes, contiguous and oldest first; the consumer
// uses some of them, records how many with setAmountRead, and those leave the queue when the
// request ends. A request that ends without setAmountRead leaves every byte queued. One read
// request may be open on a queue at a time.
#pragma once

#include "COLfifoBuffer.h"

#include <cstdint>

class COLfifoBufferRead {
public:
    /// Opens a read request for up to Size bytes; size() then gives how many were granted (0 when
    /// the queue is empty). Failed precondition "pMember->ReadRequestInProgress == false" while
    /// another one is open.
    COLfifoBufferRead(COLfifoBuffer& fifo, uint32_t Size);
    /// Consumes the amount read.
    ~COLfifoBufferRead();
    COLfifoBufferRead(const COLfifoBufferRead&) = delete;
    COLfifoBufferRead& operator=(const COLfifoBufferRead&) = delete;

    /// The granted bytes; valid until the request ends.
    const unsigned char* data() const { return pData; }
    /// The number of bytes granted.
    uint32_t size() const { return Size; }
    /// Records how many of the granted bytes were used. Failed precondition "AmountRead <= Size"
    /// for more than were granted; the amount recorded before stays.
    void setAmountRead(uint32_t AmountRead);

private:
    COLfifoBuffer& Fifo;
    const unsigned char* pData = nullptr;
    uint32_t Size;
    uint32_t AmountRead = 0;
};
