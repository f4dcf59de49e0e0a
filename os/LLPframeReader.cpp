// LLPframeReader.cpp - cuts a byte stream into LLP messages, however its reads split it.
#include "LLPframeReader.h"

#include "COLbinaryBuffer.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

const unsigned char Header = 0x0B;
const unsigned char TrailerFirst = 0x1C;
const unsigned char TrailerLast = 0x0D;

const char* const IgnoredText =
    "The following incoming data will be ignored because it was not preceded by the "
    "LLP Header character 0x0B:\n";

/// The first trailer 0x1C 0x0D among the bytes, or null. Searched by count, not as text: a zero
/// byte is message data like any other.
const unsigned char* findTrailer(const unsigned char* from, const unsigned char* end) {
    for (const unsigned char* at = from; at < end;) {
        const void* first = std::memchr(at, TrailerFirst, end - at);
        if (!first) {
            return nullptr;
        }
        const unsigned char* candidate = static_cast<const unsigned char*>(first);
        if (candidate + 1 < end && candidate[1] == TrailerLast) {
            return candidate;
        }
        at = candidate + 1;
    }
    return nullptr;
}

} // namespace

void LLPframeReader::Handler::onTooLong(const unsigned char*, uint32_t) {}

LLPframeReader::LLPframeReader(uint32_t maxFrameSize) : MaxFrameSize(maxFrameSize) {}

LLPframeReader::~LLPframeReader() = default;

void LLPframeReader::take(const unsigned char* bytes, uint32_t count, Handler& handler) {
    uint32_t position = 0;
    while (position < count) {
        const unsigned char* rest = bytes + position;
        const uint32_t remaining = count - position;
        if (Skipping) {
            // The dropped frame ends at its own trailer, not at a 0x0B inside it: however the
            // reads split it, none of its bytes start a message.
            if (SkippedTrailerFirst && *rest == TrailerLast) {
                Skipping = SkippedTrailerFirst = false;
                ++position;
                continue;
            }
            const unsigned char* trailer = findTrailer(rest, bytes + count);
            if (!trailer) {
                SkippedTrailerFirst = bytes[count - 1] == TrailerFirst;
                return;
            }
            Skipping = SkippedTrailerFirst = false;
            position = static_cast<uint32_t>(trailer + 2 - bytes);
            continue;
        }
        if (!InMessage) {
            const void* found = std::memchr(rest, Header, remaining);
            const uint32_t header =
                found ? static_cast<uint32_t>(static_cast<const unsigned char*>(found) - bytes) : count;
            if (header != position) {
                COLstring text(IgnoredText);
                text += escaped(rest, header - position, MaxReportedBytes);
                handler.onIgnored(text.c_str());
                if (!found) {
                    return;
                }
                position = header;
            }
            ++position;
            InMessage = true;
            clearMessage();
            continue;
        }
        // The trailer split between two reads: 0x1C ended the last one.
        if (*rest == TrailerLast && collected() > 0 && (*Message)[Message->size() - 1] == TrailerFirst) {
            Message->setAmountNotUsed(1);
            ++position;
            deliver(handler);
            continue;
        }
        const unsigned char* trailer = findTrailer(rest, bytes + count);
        if (!trailer) {
            collect(rest, remaining, true, handler);
            return;
        }
        const uint32_t length = static_cast<uint32_t>(trailer - rest);
        position += length + 2;
        if (collect(rest, length, false, handler)) {
            deliver(handler);
        } else {
            // The oversized frame ends here; the next one may follow at once.
            Skipping = SkippedTrailerFirst = false;
        }
    }
}

bool LLPframeReader::collect(const unsigned char* bytes, uint32_t count, bool openEnd, Handler& handler) {
    const uint64_t size = uint64_t(collected()) + count;
    // A 0x1C that ends a read may be the first half of a trailer, not message data; before a
    // trailer found it is data and counts.
    const uint64_t limit =
        uint64_t(MaxFrameSize.load()) + (openEnd && count > 0 && bytes[count - 1] == TrailerFirst);
    if (size > limit) {
        // The first bytes say who sent the frame: a reply can still be built from them.
        std::string head;
        if (Message) {
            head.assign(reinterpret_cast<const char*>(Message->start()),
                        std::min<uint32_t>(Message->size(), TooLongHeadSize));
        }
        head.append(reinterpret_cast<const char*>(bytes),
                    std::min<size_t>(count, TooLongHeadSize - head.size()));
        reset();
        Skipping = true;
        SkippedTrailerFirst = count > 0 && bytes[count - 1] == TrailerFirst;
        const std::string text = "An incoming LLP message was dropped because it is longer than " +
                                 std::to_string(MaxFrameSize.load()) + " bytes (" + std::to_string(size) +
                                 " bytes received so far).";
        handler.onIgnored(text.c_str());
        handler.onTooLong(reinterpret_cast<const unsigned char*>(head.data()),
                          static_cast<uint32_t>(head.size()));
        return false;
    }
    if (count > 0) {
        if (!Message) {
            Message.reset(new COLbinaryBuffer(StandardMessageSize));
        }
        Message->addChunk(bytes, count);
    }
    return true;
}

bool LLPframeReader::reset() {
    const bool inProgress = InMessage;
    InMessage = false;
    Skipping = SkippedTrailerFirst = false;
    clearMessage();
    return inProgress;
}

uint32_t LLPframeReader::collected() const { return Message ? Message->size() : 0; }

bool LLPframeReader::inFrame() const { return InMessage || Skipping; }

uint32_t LLPframeReader::capacity() const { return Message ? Message->capacity() : StandardMessageSize; }

bool LLPframeReader::holdsBuffer() const { return Message != nullptr; }

uint32_t LLPframeReader::maxFrameSize() const { return MaxFrameSize.load(); }

void LLPframeReader::setMaxFrameSize(uint32_t bytes) { MaxFrameSize.store(bytes); }

void LLPframeReader::deliver(Handler& handler) {
    InMessage = false;
    struct Delivery {
        bool& Flag;
        explicit Delivery(bool& flag) : Flag(flag) { Flag = true; }
        ~Delivery() { Flag = false; }
    };
    {
        Delivery delivery(Delivering);
        if (!Message) {
            // An empty message: handlers are given a buffer all the same.
            Message.reset(new COLbinaryBuffer(StandardMessageSize));
        }
        handler.onFrame(*Message);
    }
    clearMessage();
}

void LLPframeReader::clearMessage() {
    if (!Message) {
        return;
    }
    if (Message->capacity() > StandardMessageSize && !Delivering) {
        // A message larger than most must not hold its memory for the connection's whole life;
        // the next one starts a buffer of the usual size.
        Message.reset();
    } else {
        Message->removeChunkFromStart(Message->size());
    }
}

COLstring LLPframeReader::escaped(const unsigned char* bytes, uint32_t count, uint32_t limit) {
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
