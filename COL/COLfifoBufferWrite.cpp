// COLfifoBufferWrite.cpp - a scoped write into a COLfifoBuffer.
#include "COLfifoBufferWrite.h"

#include "COLerror.h"

COLfifoBufferWrite::COLfifoBufferWrite(COLfifoBuffer& fifo, uint32_t Size)
    : Fifo(fifo), pData(fifo.beginWriteRequest(Size)), Size(Size) {}

COLfifoBufferWrite::~COLfifoBufferWrite() { Fifo.endWriteRequest(AmountWritten); }

void COLfifoBufferWrite::setAmountWritten(uint32_t AmountWritten) {
    // Checked here rather than when the request ends: a destructor must not throw, and the queue
    // must not be left with a request that never ends.
    COL_PRECONDITION(AmountWritten <= Size);
    this->AmountWritten = AmountWritten;
}
