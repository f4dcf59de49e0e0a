// HTPrequestReader.cpp - collects the bytes of one HTTP request and tells when it is complete.
#include "HTPrequestReader.h"

#include "COLbinaryBuffer.h"
#include "COLerror.h"
#include "HTPrequest.h"

#include <cctype>
#include <cstring>

namespace {

const char HeadEnd[] = "\r\n\r\n";
const uint32_t HeadEndLength = 4;

/// The value of a "Content-Length" text by the runtime's atol rules (blanks, a sign, then the
/// leading digits; 0 without any), held at a bound instead of overflowing.
int64_t lengthValue(const char* text) {
    const int64_t Bound = int64_t(1) << 40;
    while (std::isspace(static_cast<unsigned char>(*text))) {
        ++text;
    }
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > Bound) {
            value = Bound;
        }
    }
    return negative ? -value : value;
}

} // namespace

struct HTPrequestReader::Member {
    explicit Member(HTPrequest& request) : Request(request) {}

    HTPrequest& Request;
    State CurrentState = Head;
    unsigned short RefusalStatus = 0;
    uint32_t MaxHeadSize = DefaultMaxHeadSize;
    uint32_t MaxBodySize = DefaultMaxBodySize;
    /// Received bytes, a zero byte, then room for the next read. Grows by doubling.
    COLbinaryBuffer Buffer{ChunkSize + 1};
    uint32_t Received = 0;
    uint32_t HeadLength = 0;
    uint32_t BodyLength = 0;
    /// Where bytes that come after the end are read to and forgotten: the request's body points
    /// into Buffer, which must not move any more.
    unsigned char Discard[ChunkSize];
};

HTPrequestReader::HTPrequestReader(HTPrequest& request) : pMember(new Member(request)) {}

HTPrequestReader::~HTPrequestReader() = default;

uint32_t HTPrequestReader::maxHeadSize() const { return pMember->MaxHeadSize; }

void HTPrequestReader::setMaxHeadSize(uint32_t bytes) { pMember->MaxHeadSize = bytes; }

uint32_t HTPrequestReader::maxBodySize() const { return pMember->MaxBodySize; }

void HTPrequestReader::setMaxBodySize(uint32_t bytes) { pMember->MaxBodySize = bytes; }

unsigned char* HTPrequestReader::space(uint32_t& count) {
    Member& m = *pMember;
    count = ChunkSize;
    if (m.CurrentState == Complete || m.CurrentState == Refused) {
        return m.Discard;
    }
    const uint64_t needed = uint64_t(m.Received) + ChunkSize + 1;
    if (m.Buffer.size() < needed) {
        m.Buffer.getSpaceForNewChunk(static_cast<uint32_t>(needed - m.Buffer.size()));
    }
    return m.Buffer.start() + m.Received;
}

HTPrequestReader::State HTPrequestReader::received(uint32_t count) {
    COL_PRECONDITION(count <= ChunkSize);
    Member& m = *pMember;
    if (count == 0 || m.CurrentState == Complete || m.CurrentState == Refused) {
        return m.CurrentState;
    }
    COL_PRECONDITION(uint64_t(m.Received) + count + 1 <= m.Buffer.size());
    const uint32_t previous = m.Received;
    m.Received += count;
    m.Buffer.start()[m.Received] = 0;
    if (m.CurrentState == Head) {
        findHead(previous);
    }
    if (m.CurrentState == Body) {
        checkBody();
    }
    return m.CurrentState;
}

HTPrequestReader::State HTPrequestReader::feed(const void* data, uint32_t count) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    while (count > 0) {
        uint32_t room;
        unsigned char* target = space(room);
        const uint32_t piece = count < room ? count : room;
        std::memcpy(target, bytes, piece);
        received(piece);
        bytes += piece;
        count -= piece;
    }
    return pMember->CurrentState;
}

void HTPrequestReader::findHead(uint32_t previous) {
    Member& m = *pMember;
    // The end may straddle the last read: look again at the three bytes before it. Nothing past
    // the bound is searched; a head ending there is refused anyway.
    const uint32_t from = previous >= HeadEndLength - 1 ? previous - (HeadEndLength - 1) : 0;
    const uint32_t to = m.Received < m.MaxHeadSize ? m.Received : m.MaxHeadSize;
    char* const start = reinterpret_cast<char*>(m.Buffer.start());
    const char* found =
        from < to ? static_cast<const char*>(memmem(start + from, to - from, HeadEnd, HeadEndLength))
                  : nullptr;
    if (!found) {
        if (m.Received >= m.MaxHeadSize) {
            refuse(400);
        }
        return;
    }
    m.HeadLength = static_cast<uint32_t>(found - start) + HeadEndLength;
    if (!m.Request.parseHead(start, m.HeadLength)) {
        refuse(400);
        return;
    }
    if (m.Request.tooManyValues()) {
        refuse(413);
        return;
    }
    m.CurrentState = Body;
    readContentLength();
}

void HTPrequestReader::readContentLength() {
    Member& m = *pMember;
    const int64_t length = lengthValue(m.Request.header("Content-Length").c_str());
    if (length < 0) {
        refuse(400);
    } else if (length > m.MaxBodySize) {
        refuse(413);
    } else {
        m.BodyLength = static_cast<uint32_t>(length);
    }
}

void HTPrequestReader::checkBody() {
    Member& m = *pMember;
    const uint64_t end = uint64_t(m.HeadLength) + m.BodyLength;
    if (end > m.Received) {
        return;
    }
    char* const start = reinterpret_cast<char*>(m.Buffer.start());
    // Bytes beyond the body are not part of the request.
    start[end] = 0;
    m.Request.setBody(start + m.HeadLength, m.BodyLength);
    if (m.Request.method().compare("POST") == 0) {
        m.Request.parseBody();
        if (m.Request.tooManyValues()) {
            refuse(413);
            return;
        }
    }
    m.CurrentState = Complete;
}

void HTPrequestReader::refuse(unsigned short status) {
    pMember->CurrentState = Refused;
    pMember->RefusalStatus = status;
}

HTPrequestReader::State HTPrequestReader::state() const { return pMember->CurrentState; }

unsigned short HTPrequestReader::refusalStatus() const { return pMember->RefusalStatus; }

uint32_t HTPrequestReader::headLength() const { return pMember->HeadLength; }

uint32_t HTPrequestReader::receivedLength() const { return pMember->Received; }
