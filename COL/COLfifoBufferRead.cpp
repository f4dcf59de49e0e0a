// COLfifoBufferRead.cpp - a scoped read out of a COLfifoBuffer.
#include "COLfifoBufferRead.h"

#include "COLerror.h"

COLfifoBufferRead::COLfifoBufferRead(COLfifoBuffer& fifo, uint32_t Size)
    : Fifo(fifo), Size(fifo.beginReadRequest(pData, Size)) {}

COLfifoBufferRead::~COLfifoBufferRead() { Fifo.endReadRequest(AmountRead); }

void COLfifoBufferRead::setAmountRead(uint32_t AmountRead) {
    // Checked here rather than when the request ends: a destructor must not throw, and the queue
    // must not be left with a request that never ends.
    COL_PRECONDITION(AmountRead <= Size);
    this->AmountRead = AmountRead;
}
