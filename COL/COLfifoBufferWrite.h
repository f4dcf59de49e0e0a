// COLfifoBufferWrite.h - a scoped write into a COLfifoBuffer.
//
// The request hands out room for a number of bytes; the producer fills some of it, records how
// many with setAmountWritten, and the bytes are queued when the request ends. A request that
// ends without setAmountWritten queues nothing. One write request may be open on a queue at a
// time.
#pragma once

#include "COLfifoBuffer.h"

#include <cstdint>

class COLfifoBufferWrite {
public:
    /// Opens a write request for Size bytes, growing the queue when they do not fit. Failed
    /// precondition "pMember->WriteRequestInProgress == false" while another one is open.
    COLfifoBufferWrite(COLfifoBuffer& fifo, uint32_t Size);
    /// Queues the amount written.
    ~COLfifoBufferWrite();
    COLfifoBufferWrite(const COLfifoBufferWrite&) = delete;
    COLfifoBufferWrite& operator=(const COLfifoBufferWrite&) = delete;

    /// Room for size() bytes.
    unsigned char* data() const { return pData; }
    /// The bytes asked for.
    uint32_t size() const { return Size; }
    /// Records how many of the bytes were filled. Failed precondition "AmountWritten <= Size" for
    /// more than were asked for; the amount recorded before stays.
    void setAmountWritten(uint32_t AmountWritten);

private:
    COLfifoBuffer& Fifo;
    unsigned char* pData;
    uint32_t Size;
    uint32_t AmountWritten = 0;
};
