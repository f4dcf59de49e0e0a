// ACKmshBuilder.cpp - builds an HL7 acknowledgement from the MSH segment of a message.
#include "ACKmshBuilder.h"

#include "HL7preProcessor.h"
#include "PARtokenizer.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

/// Slot k holds MSH-(k + 3).
const int SlotCount = 11;

/// Token types under the HL7 delimiter list.
const uint32_t SegmentTerminator = 2;
const uint32_t FieldSeparator = 3;

struct Slot {
    const char* Start = "";
    uint32_t Length = 0;
};

} // namespace

struct ACKmshBuilder::Members {
    enum ECollectorState { WaitForSeparator, TakeField };

    HL7preProcessor PreProcessor;
    PARtokenizer Tokenizer;
    PARtoken Token;
    std::vector<char> Delimiters{'\r', '|', '~', '^', '&'};
    /// The list the tokenizer's table was last filled from: most messages of a peer share one.
    std::vector<char> TableDelimiters;
    char Escape = '\\';
    Slot Slots[SlotCount];
    int SlotsTaken = 0;
    ECollectorState State = WaitForSeparator;
    COLstring MessageType = "ACK";
    /// The scanned copy; kept between calls so that its room is reused.
    std::string Copy;

    /// Takes one token; false when the collector has what it needs.
    bool collect(const PARtoken& token);
    void clearRemainingSlots();
};

bool ACKmshBuilder::Members::collect(const PARtoken& token) {
    if (State == WaitForSeparator) {
        if (token.Type == SegmentTerminator) {
            clearRemainingSlots();
            return false;
        }
        if (token.Type == FieldSeparator) {
            State = TakeField;
        }
        return true;
    }
    if (SlotsTaken == SlotCount) {
        return false;
    }
    Slots[SlotsTaken].Start = token.Start;
    Slots[SlotsTaken].Length = token.Length;
    ++SlotsTaken;
    State = WaitForSeparator;
    return true;
}

void ACKmshBuilder::Members::clearRemainingSlots() {
    for (int i = SlotsTaken; i < SlotCount; ++i) {
        Slots[i] = Slot();
    }
}

ACKmshBuilder::ACKmshBuilder() : pMember(new Members) {}

ACKmshBuilder::~ACKmshBuilder() = default;

void ACKmshBuilder::setMessageType(const COLstring& messageType) { pMember->MessageType = messageType; }

COLstring ACKmshBuilder::build(const COLstring& message) {
    return build(message, pMember->MessageType.compare("ACK") == 0 ? "AA" : "AE", COLstring());
}

COLstring ACKmshBuilder::build(const COLstring& message, const char* code, const COLstring& text) {
    Members& m = *pMember;
    const char* fields = m.PreProcessor.preProcess(message.c_str(), m.Delimiters, m.Escape);
    if (m.Delimiters != m.TableDelimiters) {
        m.Tokenizer.setDelimiters(m.Delimiters);
        m.TableDelimiters = m.Delimiters;
    }

    // Only the MSH segment is scanned; the CR after it lets a segment that ends the text
    // deliver its last field too.
    const size_t rest = message.size() - static_cast<size_t>(fields - message.c_str());
    const void* segmentEnd = std::memchr(fields, '\r', rest);
    const size_t segmentLength = segmentEnd ? static_cast<const char*>(segmentEnd) - fields : rest;
    m.Copy.assign(fields, segmentLength);
    m.Copy += '\r';

    m.SlotsTaken = 0;
    m.State = Members::WaitForSeparator;
    m.Tokenizer.reset(m.Token);
    m.Tokenizer.start(&m.Copy[0], m.Token);
    while (m.Tokenizer.next(m.Token) && m.collect(m.Token)) {
    }
    m.clearRemainingSlots();

    const char F = m.Delimiters[1];
    const char S = m.Delimiters[0];
    const Slot* slots = m.Slots;

    // The reply's pieces in order, one row per group of fields.
    struct Piece {
        const char* Text;
        uint32_t Length;
    };
    const char encoding[] = {'M', 'S', 'H', F, m.Delimiters[2], m.Delimiters[3], m.Escape, m.Delimiters[4],
                             F};
    auto slot = [slots](int k) { return Piece{slots[k].Start, slots[k].Length}; };
    const Piece sep{&F, 1};
    const Piece end{&S, 1};
    // clang-format off
    const Piece pieces[] = {
        {encoding, sizeof encoding},
        slot(2), sep, slot(3), sep, slot(0), sep, slot(1), sep,
        slot(4), sep, slot(5), sep,
        {m.MessageType.c_str(), m.MessageType.size()}, sep,
        {"A", 1}, slot(7), sep,
        slot(8), sep, slot(9), sep, slot(10), sep, end,
        {"MSA", 3}, sep, {code, 2}, sep, slot(7), sep, {text.c_str(), static_cast<uint32_t>(text.size())}, end,
    };
    // clang-format on
    uint32_t length = 0;
    for (const Piece& piece : pieces) {
        length += piece.Length;
    }
    COLstring reply(length, ' ');
    char* out = reply.get_buffer();
    for (const Piece& piece : pieces) {
        std::memcpy(out, piece.Text, piece.Length);
        out += piece.Length;
    }
    return reply;
}
