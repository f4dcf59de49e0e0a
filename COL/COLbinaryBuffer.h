// COLbinaryBuffer.h - a growable byte queue.
//
// Producers append at the end of the content (copying, or by filling room that
// getSpaceForNewChunk hands out); consumers drop what they have used from the front, which only
// moves the start offset. The content is moved to the front of the block only when an append
// would pass the block's end while the block as a whole has room, and the block grows only when
// the content itself does not fit. The buffer is also a sink (bytes written are appended) and a
// source (it pushes its content into the attached sink).
//
// A block larger than LargestHeapBlock is mapped from the system on its own: it grows without a
// copy, only its touched pages are resident, and freeing it gives them back at once. Smaller
// blocks come from the allocator, which is faster for them.
#pragma once

#include "COLsink.h"
#include "COLsourceBinary.h"

#include <cstdint>
#include <memory>
#include <type_traits>

class COLstring;

/// How a COLbinaryBuffer grows: 0 multiplies the capacity by the grow amount; any other value
/// grows in steps of the grow amount.
typedef uint32_t COLgrowType;

class COLbinaryBuffer : public COLsink, public COLsourceBinary {
public:
    /// The largest block taken from the allocator's heap, which keeps the pages of a freed block:
    /// 1 MiB. Larger blocks are mapped from the system.
    static constexpr uint32_t LargestHeapBlock = 1u << 20;

    /// An empty buffer with a block of initialCapacity bytes (none when 0).
    explicit COLbinaryBuffer(uint32_t initialCapacity = 1024, COLgrowType growType = 0,
                             uint32_t growAmount = 2);
    /// A copy of the text and its terminating zero: capacity is the length plus 1, the size is the
    /// length, so the block ends with the zero byte. (A template only so that COLbinaryBuffer(0)
    /// means a capacity of 0 rather than a null text.)
    template <class Char, class = typename std::enable_if<std::is_same<Char, char>::value>::type>
    explicit COLbinaryBuffer(const Char* text) : COLbinaryBuffer(0u) {
        copyText(text);
    }
    ~COLbinaryBuffer() override;
    COLbinaryBuffer(const COLbinaryBuffer&) = delete;
    COLbinaryBuffer& operator=(const COLbinaryBuffer&) = delete;

    /// The whole block (null while the capacity is 0).
    unsigned char* data();
    const unsigned char* data() const;
    /// The first byte of content.
    unsigned char* start();
    const unsigned char* start() const;
    /// The number of bytes of content.
    uint32_t size() const;
    /// The bytes allocated.
    uint32_t capacity() const;

    /// Makes room for count more bytes at the end of the content, counts them as content at once
    /// and returns their address for the caller to fill. Earlier addresses into the buffer may
    /// no longer be valid afterwards.
    unsigned char* getSpaceForNewChunk(uint32_t count);
    /// The caller filled CountOfBytesNotUsed fewer bytes than it asked for: the content shrinks by
    /// that many. Failed precondition "pMember->Length >= CountOfBytesNotUsed".
    void setAmountNotUsed(uint32_t CountOfBytesNotUsed);
    /// Appends count bytes.
    void addChunk(const void* data, uint32_t count);
    /// Appends the other buffer's content (which may be this buffer's own).
    void addBuffer(const COLbinaryBuffer& other);
    /// Drops count bytes (at most all of them) from the front of the content. Emptying the
    /// content puts the next append at the front of the block.
    void removeChunkFromStart(uint32_t count);

    /// The byte of content at Position. Failed precondition "Position < pMember->Length".
    unsigned char operator[](uint32_t Position) const;

    /// The string receives the content from StartPosition up to, not including, EndPosition; a
    /// zero byte ends the text early. Failed preconditions "StartPosition < pMember->Length",
    /// "EndPosition <= pMember->Length", "EndPosition >= StartPosition".
    void copyToString(COLstring& string, uint32_t StartPosition, uint32_t EndPosition) const;
    /// Replaces the other buffer's block by one of exactly the content from StartPosition up to,
    /// not including, EndPosition; the other's grow settings and source positions are kept. The
    /// same preconditions as copyToString.
    void copyToBuffer(COLbinaryBuffer& buffer, uint32_t StartPosition, uint32_t EndPosition) const;

    // COLsink: appends and returns count.
    uint32_t write(const void* data, uint32_t count) override;

    // COLsourceBinary: the content from the source position to the source end position, both
    // counted from the first byte of content.
    void writeChunk(uint32_t count) override;
    void resetSourcePosition() override;
    void setSourcePosition(uint32_t position) override;
    void setSourceEndPosition(uint32_t position) override;

private:
    struct Member;
    std::unique_ptr<Member> pMember;

    /// Start + Length <= Capacity, and a block whenever Capacity is above 0.
    bool bufferOkay() const;
    void copyText(const char* text);
    void checkOnEntry() const;
    void checkOnExit() const;
    void checkRange(uint32_t StartPosition, uint32_t EndPosition) const;
    /// Replaces the block by a larger one that holds at least needed bytes; the content moves to
    /// its front.
    void grow(uint64_t needed);
};
