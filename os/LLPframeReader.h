// LLPframeReader.h - cuts a byte stream into LLP messages, however its reads split it.
//
// Each message travels as 0x0B, the message bytes, 0x1C 0x0D. take is given the bytes of each read
// in turn and hands every complete message to its handler's onFrame; bytes outside a frame, and a
// frame that grows past the size limit, go to onIgnored as a report and are dropped. What is
// collected survives from one take to the next, so a frame may arrive in any number of reads. The
// network thread runs it for a connection's reads, and so does the LLP client's sending thread
// while it reads its own answer: the caller serialises the calls (the connection's lock).
//
// The message buffer starts small and doubles as a message grows. Past 1 MiB it is a mapping of
// its own (COLbinaryBuffer::LargestHeapBlock): growing it copies nothing, and once its message is
// delivered or dropped its pages go back to the system, so the memory that the frame budget counts
// is the memory the process holds.
#pragma once

#include "COLstring.h"

#include <atomic>
#include <cstdint>
#include <memory>

class COLbinaryBuffer;

class LLPframeReader {
public:
    /// Where the reader's results go.
    class Handler {
    public:
        virtual ~Handler() = default;
        /// One complete message, the bytes between 0x0B and 0x1C 0x0D; valid during the call.
        virtual void onFrame(const COLbinaryBuffer& message) = 0;
        /// A report of bytes that were dropped.
        virtual void onIgnored(const char* text) = 0;
        /// A frame grew past the size limit and is being dropped (after its report to onIgnored):
        /// head holds its first bytes, at most TooLongHeadSize of them; valid during the call.
        /// Does nothing here.
        virtual void onTooLong(const unsigned char* head, uint32_t count);
    };

    /// The size of the message buffer, made at the first byte of a message: a buffer grown past it
    /// for one message is given back once that message has been delivered or dropped.
    static constexpr uint32_t StandardMessageSize = 1024;
    /// A size the message buffer never keeps once its message has been delivered or dropped (any
    /// buffer past StandardMessageSize is given back then).
    static constexpr uint32_t LargeMessageSize = 64u << 10;
    /// How many bytes of ignored data a report shows at most.
    static constexpr uint32_t MaxReportedBytes = 512;
    /// How many first bytes of a frame past the size limit onTooLong is given at most: room for
    /// its first segment, which says who sent it.
    static constexpr uint32_t TooLongHeadSize = 4096;

    /// Outside a message, with the size limit given.
    explicit LLPframeReader(uint32_t maxFrameSize);
    ~LLPframeReader();
    LLPframeReader(const LLPframeReader&) = delete;
    LLPframeReader& operator=(const LLPframeReader&) = delete;

    /// Takes the bytes of one read: complete messages go to onFrame, dropped bytes to onIgnored,
    /// in stream order. What the handler throws leaves take with the reader's position lost: the
    /// caller then calls reset.
    void take(const unsigned char* bytes, uint32_t count, Handler& handler);
    /// Empties the message and leaves the message state; true when a frame was in progress.
    bool reset();
    /// The bytes of the unfinished message collected so far.
    uint32_t collected() const;
    /// Whether a frame has begun and not yet ended (one being dropped for its size too).
    bool inFrame() const;
    /// The bytes the message buffer holds room for; StandardMessageSize while there is none, the
    /// size the next message starts with.
    uint32_t capacity() const;
    /// Whether the reader holds a message buffer now.
    bool holdsBuffer() const;

    /// The largest message collected; a frame that grows past it is dropped and reported, and
    /// collection starts again at the next 0x0B. Any thread.
    uint32_t maxFrameSize() const;
    void setMaxFrameSize(uint32_t bytes);

    /// The bytes as a log-safe text: printable ASCII as it is, backslash, CR, LF and TAB as \\ \r
    /// \n \t, any other byte as \xHH; past limit bytes, "... (<count> bytes in all)".
    static COLstring escaped(const unsigned char* bytes, uint32_t count, uint32_t limit);

private:
    /// Hands the collected message to onFrame, then empties it.
    void deliver(Handler& handler);
    /// Empties the message, giving back a buffer grown past StandardMessageSize (unless onFrame
    /// still has it).
    void clearMessage();
    /// Appends to the message, dropping it when it grows past the limit; false when dropped.
    /// openEnd: the bytes end a read without a trailer, so a last 0x1C may be a trailer's half.
    bool collect(const unsigned char* bytes, uint32_t count, bool openEnd, Handler& handler);

    bool InMessage = false;
    /// After a frame past the size limit: its bytes are dropped silently up to its trailer.
    bool Skipping = false;
    /// Skipping, and the last byte seen was 0x1C: a 0x0D next ends the dropped frame.
    bool SkippedTrailerFirst = false;
    /// onFrame runs: its buffer must stay.
    bool Delivering = false;
    /// The message collected; null until a message's first byte, and again once a grown buffer
    /// has been given back.
    std::unique_ptr<COLbinaryBuffer> Message;
    std::atomic<uint32_t> MaxFrameSize;
};
