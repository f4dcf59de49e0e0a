// COLfifoBuffer.h - a growable circular byte queue for one producer and one consumer.
//
// Producers and consumers do not copy through the queue with read or write calls: they borrow a
// contiguous piece of memory with a scoped request object (COLfifoBufferWrite,
// COLfifoBufferRead), fill or consume it in place, say how much they used, and the request
// commits that amount when it ends. Bytes are handed out in place whenever they lie contiguously
// in the block; only a request that would cross the block's end is served from a spare block.
// The queue grows by doubling when a write does not fit, and never shrinks.
//
// One producer thread and one consumer thread may use a queue at the same time; several producers
// (or several consumers) must take turns among themselves. The queue's bookkeeping is guarded by
// its own lock, which is not held while a caller fills or drains a request's bytes; growth keeps
// the block that an open read request is looking at until that request ends.
#pragma once

#include <cstdint>
#include <memory>

struct COLfifoBufferPrivate;

class COLfifoBuffer {
public:
    /// An empty queue with a block of InitialSize bytes. Failed precondition "InitialSize > 0".
    explicit COLfifoBuffer(uint32_t InitialSize = 4096);
    ~COLfifoBuffer();
    COLfifoBuffer(const COLfifoBuffer&) = delete;
    COLfifoBuffer& operator=(const COLfifoBuffer&) = delete;

    /// The number of queued bytes.
    uint32_t size() const;
    /// The bytes the block holds.
    uint32_t capacity() const;
    /// Whether the queued bytes currently run over the block's end to its start.
    bool isWrapped() const;

    /// Drops every queued byte and frees the spare blocks; the capacity is kept. Failed
    /// preconditions "pMember->ReadRequestInProgress == false", then
    /// "pMember->WriteRequestInProgress == false", while a request is open.
    void clear();

private:
    friend class COLfifoBufferWrite;
    friend class COLfifoBufferRead;

    /// Room for count bytes, growing the queue when they do not fit. Failed precondition
    /// "pMember->WriteRequestInProgress == false" while a write request is open.
    unsigned char* beginWriteRequest(uint32_t count);
    /// Queues the first count bytes of that room. Failed precondition
    /// "pMember->WriteRequestInProgress == true" without an open write request.
    void endWriteRequest(uint32_t count);
    /// Points data at up to count contiguous queued bytes and returns how many. Failed
    /// precondition "pMember->ReadRequestInProgress == false" while a read request is open.
    uint32_t beginReadRequest(const unsigned char*& data, uint32_t count);
    /// Consumes the first count of those bytes. Failed precondition
    /// "pMember->ReadRequestInProgress == true" without an open read request.
    void endReadRequest(uint32_t count);

    std::unique_ptr<COLfifoBufferPrivate> pMember;
};
