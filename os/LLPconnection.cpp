// LLPconnection.cpp - a TCP connection that carries HL7 messages framed by the Lower Layer Protocol.
#include "LLPconnection.h"

#include "COLbinaryBuffer.h"
#include "COLcriticalSection.h"
#include "COLerror.h"
#include "COLlocker.h"
#include "COLstring.h"
#include "NETsocketState.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

const unsigned char Header = 0x0B;
const unsigned char TrailerFirst = 0x1C;
const unsigned char TrailerLast = 0x0D;
const uint32_t ReadSize = 1023;

const char* const IgnoredText =
    "The following incoming data will be ignored because it was not preceded by the "
    "LLP Header character 0x0B:\n";

/// The bytes as a log-safe text: printable ASCII as is, everything else escaped.
COLstring escaped(const unsigned char* bytes, uint32_t count, uint32_t limit) {
    static const char Hex[] = "0123456789ABCDEF";
    std::string text;
    const uint32_t shown = count < limit ? count : limit;
    text.reserve(shown + 32);
    for (uint32_t i = 0; i < shown; ++i) {
        const unsigned char byte = bytes[i];
        switch (byte) {
        case '\\':
            text += "\\\\";
            break;
        case '\r':
            text += "\\r";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\t':
            text += "\\t";
            break;
        default:
            if (byte >= 0x20 && byte < 0x7F) {
                text += static_cast<char>(byte);
            } else {
                text += "\\x";
                text += Hex[byte >> 4];
                text += Hex[byte & 15];
            }
        }
    }
    if (shown < count) {
        text += "... (" + std::to_string(count) + " bytes in all)";
    }
    return COLstring(text.c_str());
}

} // namespace

struct LLPconnection::Member {
    unsigned char ReadArea[ReadSize + 1];
    bool InMessage = false;
    /// After a frame past the size limit: bytes are dropped silently up to the next header.
    bool Skipping = false;
    std::unique_ptr<COLbinaryBuffer> Message{new COLbinaryBuffer(StandardMessageSize)};
    std::atomic<uint32_t> MaxFrameSize{DefaultMaxFrameSize};
    /// Set by the destructor: the derived part is gone, so nothing may be reported.
    bool Destroying = false;
    /// onMessage runs: its buffer must stay, even when the handler closes the connection.
    bool Delivering = false;
};

LLPconnection::LLPconnection() : pMember(new Member) {}

LLPconnection::LLPconnection(NETlistener* owner, uint32_t handle)
    : NETconnection(owner, handle), pMember(new Member) {}

LLPconnection::~LLPconnection() {
    // Closed through the state, as the base does: an accepted connection that deleted itself is
    // closed already and must take no further usage reference.
    try {
        COLlocker locker(lock());
        pMember->Destroying = true;
        NETsocket::state().disconnect(*this);
    } catch (...) {
        // The handle is out of the network thread's table whatever closing it did.
    }
    waitUntilUnused();
}

void LLPconnection::writeMessage(const void* data, uint32_t size) {
    COL_PRECONDITION(size <= 0xFFFFFFFFu - 3);
    COL_PRECONDITION(data != 0 || size == 0);
    // Small frames are built on the stack: this runs once per message sent.
    unsigned char local[4096];
    std::vector<unsigned char> large;
    unsigned char* frame = local;
    if (size + 3 > sizeof local) {
        large.resize(size + 3);
        frame = large.data();
    }
    frame[0] = Header;
    if (size > 0) {
        std::memcpy(frame + 1, data, size);
    }
    frame[size + 1] = TrailerFirst;
    frame[size + 2] = TrailerLast;
    write(frame, size + 3);
}

uint32_t LLPconnection::maxFrameSize() const { return pMember->MaxFrameSize.load(); }

void LLPconnection::setMaxFrameSize(uint32_t bytes) { pMember->MaxFrameSize.store(bytes); }

uint32_t LLPconnection::messageCapacity() {
    COLlocker locker(lock());
    return pMember->Message->capacity();
}

void LLPconnection::onReadable() {
    COLlocker locker(lock());
    try {
        const uint32_t count = read(pMember->ReadArea, ReadSize);
        pMember->ReadArea[count] = 0;
        frame(pMember->ReadArea, count);
    } catch (const COLerror& error) {
        resetReader();
        try {
            COLstring text("Exception while processing LLP message: ");
            text += error.Description();
            onIgnoredData(text.c_str());
        } catch (...) {
        }
    } catch (...) {
        resetReader();
        try {
            onIgnoredData("Unhandled Exception while processing LLP message.");
        } catch (...) {
        }
    }
}

void LLPconnection::frame(const unsigned char* bytes, uint32_t count) {
    Member& m = *pMember;
    uint32_t position = 0;
    while (position < count) {
        const unsigned char* rest = bytes + position;
        const uint32_t remaining = count - position;
        if (m.Skipping) {
            const void* header = std::memchr(rest, Header, remaining);
            if (!header) {
                return;
            }
            m.Skipping = false;
            position = static_cast<uint32_t>(static_cast<const unsigned char*>(header) - bytes);
            continue;
        }
        if (!m.InMessage) {
            const void* found = std::memchr(rest, Header, remaining);
            const uint32_t header =
                found ? static_cast<uint32_t>(static_cast<const unsigned char*>(found) - bytes) : count;
            if (header != position) {
                reportIgnored(rest, header - position);
                if (!found) {
                    return;
                }
                position = header;
            }
            ++position;
            m.InMessage = true;
            clearMessage();
            continue;
        }
        // The trailer split between two reads: 0x1C ended the last one.
        if (*rest == TrailerLast && m.Message->size() > 0 &&
            (*m.Message)[m.Message->size() - 1] == TrailerFirst) {
            m.Message->setAmountNotUsed(1);
            ++position;
            deliver();
            continue;
        }
        // Searched by count, not as text: a zero byte is message data like any other.
        const unsigned char* trailer = nullptr;
        for (const unsigned char* at = rest; at < bytes + count;) {
            const void* first = std::memchr(at, TrailerFirst, bytes + count - at);
            if (!first) {
                break;
            }
            const unsigned char* candidate = static_cast<const unsigned char*>(first);
            if (candidate + 1 < bytes + count && candidate[1] == TrailerLast) {
                trailer = candidate;
                break;
            }
            at = candidate + 1;
        }
        if (!trailer) {
            collect(rest, remaining);
            return;
        }
        const uint32_t length = static_cast<uint32_t>(trailer - rest);
        position += length + 2;
        if (collect(rest, length)) {
            deliver();
        } else {
            // The oversized frame ends here; the next one may follow at once.
            m.Skipping = false;
        }
    }
}

bool LLPconnection::collect(const unsigned char* bytes, uint32_t count) {
    Member& m = *pMember;
    const uint64_t size = uint64_t(m.Message->size()) + count;
    // A 0x1C at the end may be the first half of a trailer, not message data.
    const uint64_t limit = uint64_t(m.MaxFrameSize.load()) + (count > 0 && bytes[count - 1] == TrailerFirst);
    if (size > limit) {
        const uint64_t dropped = size;
        resetReader();
        m.Skipping = true;
        const std::string text = "An incoming LLP message was dropped because it is longer than " +
                                 std::to_string(m.MaxFrameSize.load()) + " bytes (" +
                                 std::to_string(dropped) + " bytes received so far).";
        onIgnoredData(text.c_str());
        return false;
    }
    if (count > 0) {
        m.Message->addChunk(bytes, count);
    }
    return true;
}

void LLPconnection::reportIgnored(const unsigned char* bytes, uint32_t count) {
    COLstring text(IgnoredText);
    text += escaped(bytes, count, MaxReportedBytes);
    onIgnoredData(text.c_str());
}

bool LLPconnection::resetReader() {
    Member& m = *pMember;
    const bool inProgress = m.InMessage;
    m.InMessage = false;
    m.Skipping = false;
    clearMessage();
    return inProgress;
}

void LLPconnection::deliver() {
    Member& m = *pMember;
    m.InMessage = false;
    struct Delivery {
        Member& M;
        explicit Delivery(Member& m) : M(m) { M.Delivering = true; }
        ~Delivery() { M.Delivering = false; }
    };
    {
        Delivery delivery(m);
        onMessage(*m.Message);
    }
    clearMessage();
}

void LLPconnection::clearMessage() {
    Member& m = *pMember;
    if (m.Message->capacity() > LargeMessageSize && !m.Delivering) {
        // One large message must not hold its memory for the connection's whole life.
        m.Message.reset(new COLbinaryBuffer(StandardMessageSize));
    } else {
        m.Message->removeChunkFromStart(m.Message->size());
    }
}

void LLPconnection::onSocketClosed() {
    {
        COLlocker locker(lock());
        const uint32_t collected = pMember->Message->size();
        if (resetReader() && !pMember->Destroying) {
            const std::string text = "An incomplete LLP message was dropped because the connection closed (" +
                                     std::to_string(collected) + " bytes received).";
            try {
                onIgnoredData(text.c_str());
            } catch (...) {
            }
        }
    }
    NETconnection::onSocketClosed();
}

void LLPconnection::createSocket() {
    {
        COLlocker locker(lock());
        resetReader();
    }
    NETconnection::createSocket();
}

void LLPconnection::attachSocket(uint32_t handle) {
    {
        COLlocker locker(lock());
        resetReader();
    }
    NETconnection::attachSocket(handle);
}
