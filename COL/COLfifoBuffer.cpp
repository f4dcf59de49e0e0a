// COLfifoBuffer.cpp - a growable circular byte queue for one producer and one consumer.
#include "COLfifoBuffer.h"

#include "COLcriticalSection.h"
#include "COLerror.h"
#include "COLlocker.h"

#include <cstring>
#include <new>

class COLfifoBufferState;

// Everything here is read and written under Lock only.
struct COLfifoBufferPrivate {
    unsigned char* BlockStart = nullptr;
    unsigned char* BlockEnd = nullptr;
    // No wrap: the bytes are [Read, Write). Wrap: [Read, BlockEnd) then [BlockStart, Write).
    unsigned char* Read = nullptr;
    unsigned char* Write = nullptr;

    unsigned char* WriteSpare = nullptr;
    uint32_t WriteSpareSize = 0;
    bool WriteRequestInProgress = false;
    bool WriteSpareInUse = false;

    unsigned char* ReadSpare = nullptr;
    uint32_t ReadSpareSize = 0;
    bool ReadRequestInProgress = false;
    bool ReadSpareInUse = false;

    // A block that growth replaced while the open read request was looking at its bytes; freed
    // when that request ends.
    unsigned char* RetiredBlock = nullptr;

    COLcriticalSection Lock;
    const COLfifoBufferState* State = nullptr;

    ~COLfifoBufferPrivate() {
        delete[] BlockStart;
        delete[] WriteSpare;
        delete[] ReadSpare;
        delete[] RetiredBlock;
    }
    uint32_t capacity() const { return static_cast<uint32_t>(BlockEnd - BlockStart); }
};

namespace {

// Makes sure a spare block holds at least count bytes (exactly count when it is replaced).
unsigned char* spareOf(unsigned char*& spare, uint32_t& spareSize, uint32_t count) {
    if (!spare || spareSize < count) {
        unsigned char* block = new unsigned char[count > 0 ? count : 1];
        delete[] spare;
        spare = block;
        spareSize = count;
    }
    return spare;
}

} // namespace

// How the queue behaves for one layout of its bytes. One shared, stateless object per layout.
class COLfifoBufferState {
public:
    virtual ~COLfifoBufferState() = default;
    /// The queued bytes.
    virtual uint32_t size(const COLfifoBufferPrivate& fifo) const = 0;
    /// The free bytes.
    virtual uint32_t availableSpace(const COLfifoBufferPrivate& fifo) const = 0;
    /// Copies the queued bytes, oldest first, to destination; the queue is then seen as not
    /// wrapping.
    virtual void copyTo(COLfifoBufferPrivate& fifo, unsigned char* destination) const = 0;
    /// Room for count bytes, which fit into the free space.
    virtual unsigned char* beginWriteRequest(COLfifoBufferPrivate& fifo, uint32_t count) const = 0;
    /// Points data at up to count contiguous queued bytes; returns how many.
    virtual uint32_t beginReadRequest(COLfifoBufferPrivate& fifo, const unsigned char*& data,
                                      uint32_t count) const = 0;
    /// Queues count written bytes.
    virtual void endWriteRequest(COLfifoBufferPrivate& fifo, uint32_t count) const = 0;
    /// Consumes count bytes.
    virtual void endReadRequest(COLfifoBufferPrivate& fifo, uint32_t count) const = 0;
};

// The bytes lie in one piece: [Read, Write).
class COLfifoBufferStateNoWrap : public COLfifoBufferState {
public:
    static const COLfifoBufferState& instance();

    uint32_t size(const COLfifoBufferPrivate& fifo) const override {
        return static_cast<uint32_t>(fifo.Write - fifo.Read);
    }
    uint32_t availableSpace(const COLfifoBufferPrivate& fifo) const override {
        return static_cast<uint32_t>((fifo.BlockEnd - fifo.Write) + (fifo.Read - fifo.BlockStart));
    }
    void copyTo(COLfifoBufferPrivate& fifo, unsigned char* destination) const override {
        std::memcpy(destination, fifo.Read, size(fifo));
    }
    unsigned char* beginWriteRequest(COLfifoBufferPrivate& fifo, uint32_t count) const override {
        if (count <= static_cast<uint32_t>(fifo.BlockEnd - fifo.Write)) {
            fifo.WriteSpareInUse = false;
            return fifo.Write;
        }
        // The bytes would cross the block's end: they are collected in the spare and split when
        // they are committed.
        unsigned char* spare = spareOf(fifo.WriteSpare, fifo.WriteSpareSize, count);
        fifo.WriteSpareInUse = true;
        return spare;
    }
    uint32_t beginReadRequest(COLfifoBufferPrivate& fifo, const unsigned char*& data,
                              uint32_t count) const override {
        const uint32_t queued = size(fifo);
        data = fifo.Read;
        return count < queued ? count : queued;
    }
    void endWriteRequest(COLfifoBufferPrivate& fifo, uint32_t count) const override;
    void endReadRequest(COLfifoBufferPrivate& fifo, uint32_t count) const override { fifo.Read += count; }
};

// The bytes run from Read to the block's end and on from the block's start to Write.
class COLfifoBufferStateWrap : public COLfifoBufferState {
public:
    static const COLfifoBufferState& instance();

    uint32_t size(const COLfifoBufferPrivate& fifo) const override {
        return static_cast<uint32_t>((fifo.BlockEnd - fifo.Read) + (fifo.Write - fifo.BlockStart));
    }
    uint32_t availableSpace(const COLfifoBufferPrivate& fifo) const override {
        return static_cast<uint32_t>(fifo.Read - fifo.Write);
    }
    void copyTo(COLfifoBufferPrivate& fifo, unsigned char* destination) const override {
        const size_t room = static_cast<size_t>(fifo.BlockEnd - fifo.Read);
        std::memcpy(destination, fifo.Read, room);
        std::memcpy(destination + room, fifo.BlockStart, static_cast<size_t>(fifo.Write - fifo.BlockStart));
        fifo.State = &COLfifoBufferStateNoWrap::instance();
    }
    unsigned char* beginWriteRequest(COLfifoBufferPrivate& fifo, uint32_t) const override {
        // The free space is one piece at Write, and the queue has grown to fit the request.
        fifo.WriteSpareInUse = false;
        return fifo.Write;
    }
    uint32_t beginReadRequest(COLfifoBufferPrivate& fifo, const unsigned char*& data,
                              uint32_t count) const override {
        const uint32_t room = static_cast<uint32_t>(fifo.BlockEnd - fifo.Read);
        if (count <= room) {
            fifo.ReadSpareInUse = false;
            data = fifo.Read;
            return count;
        }
        // The bytes cross the block's end: the consumer gets one contiguous copy.
        const uint32_t queued = size(fifo);
        if (count > queued) {
            count = queued;
        }
        unsigned char* spare = spareOf(fifo.ReadSpare, fifo.ReadSpareSize, count);
        const uint32_t head = count < room ? count : room;
        std::memcpy(spare, fifo.Read, head);
        std::memcpy(spare + head, fifo.BlockStart, count - head);
        fifo.ReadSpareInUse = true;
        data = spare;
        return count;
    }
    void endWriteRequest(COLfifoBufferPrivate& fifo, uint32_t count) const override { fifo.Write += count; }
    void endReadRequest(COLfifoBufferPrivate& fifo, uint32_t count) const override {
        const uint32_t room = static_cast<uint32_t>(fifo.BlockEnd - fifo.Read);
        if (!fifo.ReadSpareInUse || count <= room) {
            fifo.Read += count;
            return;
        }
        fifo.Read = fifo.BlockStart + (count - room);
        fifo.State = &COLfifoBufferStateNoWrap::instance();
    }
};

void COLfifoBufferStateNoWrap::endWriteRequest(COLfifoBufferPrivate& fifo, uint32_t count) const {
    if (!fifo.WriteSpareInUse) {
        fifo.Write += count;
        return;
    }
    const uint32_t room = static_cast<uint32_t>(fifo.BlockEnd - fifo.Write);
    if (count <= room) {
        std::memcpy(fifo.Write, fifo.WriteSpare, count);
        fifo.Write += count;
        return;
    }
    std::memcpy(fifo.Write, fifo.WriteSpare, room);
    std::memcpy(fifo.BlockStart, fifo.WriteSpare + room, count - room);
    fifo.Write = fifo.BlockStart + (count - room);
    fifo.State = &COLfifoBufferStateWrap::instance();
}

// Stateless and built on first use, which the runtime makes safe on any thread.
const COLfifoBufferState& COLfifoBufferStateNoWrap::instance() {
    static const COLfifoBufferStateNoWrap state;
    return state;
}

const COLfifoBufferState& COLfifoBufferStateWrap::instance() {
    static const COLfifoBufferStateWrap state;
    return state;
}

COLfifoBuffer::COLfifoBuffer(uint32_t InitialSize) {
    COL_PRECONDITION(InitialSize > 0);
    std::unique_ptr<COLfifoBufferPrivate> member(new COLfifoBufferPrivate);
    member->BlockStart = new unsigned char[InitialSize];
    member->BlockEnd = member->BlockStart + InitialSize;
    member->Read = member->BlockStart;
    member->Write = member->BlockStart;
    member->State = &COLfifoBufferStateNoWrap::instance();
    pMember = std::move(member);
}

COLfifoBuffer::~COLfifoBuffer() = default;

uint32_t COLfifoBuffer::size() const {
    COLlocker locker(pMember->Lock);
    return pMember->State->size(*pMember);
}

uint32_t COLfifoBuffer::capacity() const {
    COLlocker locker(pMember->Lock);
    return pMember->capacity();
}

bool COLfifoBuffer::isWrapped() const {
    COLlocker locker(pMember->Lock);
    return pMember->State == &COLfifoBufferStateWrap::instance();
}

void COLfifoBuffer::clear() {
    COLlocker locker(pMember->Lock);
    COL_PRECONDITION(pMember->ReadRequestInProgress == false);
    COL_PRECONDITION(pMember->WriteRequestInProgress == false);
    COLfifoBufferPrivate& m = *pMember;
    m.WriteSpareInUse = false;
    m.ReadSpareInUse = false;
    delete[] m.WriteSpare;
    m.WriteSpare = nullptr;
    m.WriteSpareSize = 0;
    delete[] m.ReadSpare;
    m.ReadSpare = nullptr;
    m.ReadSpareSize = 0;
    m.State = &COLfifoBufferStateNoWrap::instance();
    m.Read = m.BlockStart;
    m.Write = m.BlockStart;
}

unsigned char* COLfifoBuffer::beginWriteRequest(uint32_t count) {
    COLlocker locker(pMember->Lock);
    COL_PRECONDITION(pMember->WriteRequestInProgress == false);
    COLfifoBufferPrivate& m = *pMember;
    if (count > m.State->availableSpace(m)) {
        const uint64_t capacity = m.capacity();
        uint64_t grown = capacity * 2;
        while (grown < capacity + count) {
            grown *= 2;
        }
        if (grown > UINT32_MAX) {
            throw std::bad_alloc();
        }
        unsigned char* block = new unsigned char[grown];
        const uint32_t queued = m.State->size(m);
        m.State->copyTo(m, block);
        m.State = &COLfifoBufferStateNoWrap::instance();
        if (m.ReadRequestInProgress && !m.ReadSpareInUse && !m.RetiredBlock) {
            m.RetiredBlock = m.BlockStart;
        } else {
            delete[] m.BlockStart;
        }
        m.BlockStart = block;
        m.BlockEnd = block + grown;
        m.Read = block;
        m.Write = block + queued;
    }
    unsigned char* data = m.State->beginWriteRequest(m, count);
    // Only now: a request that failed to get its room is not left open.
    m.WriteRequestInProgress = true;
    return data;
}

void COLfifoBuffer::endWriteRequest(uint32_t count) {
    COLlocker locker(pMember->Lock);
    COL_PRECONDITION(pMember->WriteRequestInProgress == true);
    pMember->State->endWriteRequest(*pMember, count);
    pMember->WriteSpareInUse = false;
    pMember->WriteRequestInProgress = false;
}

uint32_t COLfifoBuffer::beginReadRequest(const unsigned char*& data, uint32_t count) {
    COLlocker locker(pMember->Lock);
    COL_PRECONDITION(pMember->ReadRequestInProgress == false);
    const uint32_t granted = pMember->State->beginReadRequest(*pMember, data, count);
    pMember->ReadRequestInProgress = true;
    return granted;
}

void COLfifoBuffer::endReadRequest(uint32_t count) {
    COLlocker locker(pMember->Lock);
    COL_PRECONDITION(pMember->ReadRequestInProgress == true);
    COLfifoBufferPrivate& m = *pMember;
    // Growth while the request was open leaves the queue unwrapped from the new block's start,
    // where the no-wrap state simply moves Read on.
    m.State->endReadRequest(m, count);
    m.ReadSpareInUse = false;
    m.ReadRequestInProgress = false;
    delete[] m.RetiredBlock;
    m.RetiredBlock = nullptr;
}
