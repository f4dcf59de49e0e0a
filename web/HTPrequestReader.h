// HTPrequestReader.h - collects the bytes of one HTTP request and tells when it is complete.
//
// The connection's part that reads: the socket is read straight into the reader's one buffer
// (space, then received), at most ChunkSize bytes a read; the buffer grows geometrically, so a
// large body is not copied once per read, and the bytes received are always followed by a zero
// byte. The reader finds the end of the head (CR LF CR LF, wherever the reads split it), has the
// request parse the head in place, reads "Content-Length" (exact name; leading digits; missing,
// empty, 0 or not a number: no body) and completes the request once the whole body is there,
// the body of a POST parsed into its values (HTPrequest::parseBody).
// The request's body points into the buffer, so the reader must outlive the request's use.
//
//   for (;;) {
//       uint32_t room;
//       unsigned char* space = reader.space(room);
//       uint32_t count = read(space, room);
//       if (count == 0) break;
//       reader.received(count);
//   }
//   if (reader.state() == HTPrequestReader::Refused) sendError(reader.refusalStatus()); ...
//
// Peers are bounded: a head that has not ended within maxHeadSize bytes and a negative
// "Content-Length" are refused with 400, a "Content-Length" above maxBodySize with 413 at once,
// before the body is read, and a request that brings more values than the request's tables take
// (HTPrequest::tooManyValues: query and cookies once the head is read, a POST's form values once
// its body is) with 413. Bytes that arrive after the request is complete or refused are read
// and dropped. One thread uses a reader at a time.
#pragma once

#include <cstdint>
#include <memory>

class HTPrequest;

class HTPrequestReader {
public:
    /// Where the reader stands. It moves forward only: Head, Body, then Complete or Refused.
    enum State {
        /// Waiting for the end of the head.
        Head = 0,
        /// Head parsed, waiting for the rest of the body.
        Body = 1,
        /// The request is whole; its body is set.
        Complete = 2,
        /// The request is refused with refusalStatus; nothing more is read into the request.
        Refused = 3,
    };

    /// The most bytes one read gets.
    static constexpr uint32_t ChunkSize = 1024;
    /// A head must end within 16 KiB.
    static constexpr uint32_t DefaultMaxHeadSize = 16u << 10;
    /// A "Content-Length" above 8 MiB is refused.
    static constexpr uint32_t DefaultMaxBodySize = 8u << 20;

    /// A reader that fills the request, which must outlive it.
    explicit HTPrequestReader(HTPrequest& request);
    ~HTPrequestReader();
    HTPrequestReader(const HTPrequestReader&) = delete;
    HTPrequestReader& operator=(const HTPrequestReader&) = delete;

    /// The bounds; set them before the first byte arrives.
    uint32_t maxHeadSize() const;
    void setMaxHeadSize(uint32_t bytes);
    uint32_t maxBodySize() const;
    void setMaxBodySize(uint32_t bytes);

    /// Room for the next read: count is set to the most bytes it takes (ChunkSize). The address
    /// is valid until the next call of space or received.
    unsigned char* space(uint32_t& count);
    /// Takes count bytes that the last read put at the address space gave, and moves the state
    /// as far as they allow; a POST's body is parsed when it completes. Failed precondition "count <=
    /// ChunkSize". Never throws on what the bytes hold.
    State received(uint32_t count);
    /// Takes count bytes that the caller holds, through space and received; for tests and
    /// callers that read elsewhere.
    State feed(const void* data, uint32_t count);

    State state() const;
    /// 400 or 413 once Refused, 0 otherwise.
    unsigned short refusalStatus() const;
    /// The bytes from the start up to and with the CR LF CR LF that ends the head; 0 until found.
    uint32_t headLength() const;
    /// The bytes received into the buffer (those dropped after the end are not counted).
    uint32_t receivedLength() const;

private:
    /// Looks for the end of the head among the bytes received since the last look.
    void findHead(uint32_t previous);
    /// Reads "Content-Length" once the head is parsed.
    void readContentLength();
    /// Completes the request once every body byte is there.
    void checkBody();
    void refuse(unsigned short status);

    struct Member;
    std::unique_ptr<Member> pMember;
};
