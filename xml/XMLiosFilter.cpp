// XMLiosFilter.cpp - a sink that writes each byte through a table of 256 rules into the next sink.
#include "XMLiosFilter.h"

#include "COLstring.h"
#include "FMTfunctions.h"

#include <cstring>

namespace {

/// The length of the UTF-8 sequence that the byte starts, or 0 when it starts none (a
/// continuation byte, an overlong lead 0xC0 or 0xC1, or a lead beyond U+10FFFF).
uint32_t sequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

/// Whether the byte may stand at this position (1 to 3) of the sequence that starts with
/// sequence[0]: the second byte's range excludes overlong forms, surrogates and code points
/// beyond U+10FFFF; the third excludes U+FFFE and U+FFFF, which XML does not allow.
bool fits(const unsigned char* sequence, uint32_t position, unsigned char byte) {
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (position == 1) {
        switch (sequence[0]) {
        case 0xE0:
            low = 0xA0;
            break;
        case 0xED:
            high = 0x9F;
            break;
        case 0xF0:
            low = 0x90;
            break;
        case 0xF4:
            high = 0x8F;
            break;
        default:
            break;
        }
    } else if (position == 2 && sequence[0] == 0xEF && sequence[1] == 0xBF) {
        high = 0xBD;
    }
    return byte >= low && byte <= high;
}

/// How many bytes from the start of the available ones form a well-formed start of a sequence,
/// and in needed the length of the whole sequence (0 when the first byte starts none).
uint32_t wellFormedPrefix(const unsigned char* bytes, uint32_t available, uint32_t& needed) {
    needed = sequenceLength(bytes[0]);
    if (needed == 0) {
        return 0;
    }
    uint32_t length = 1;
    while (length < needed && length < available && fits(bytes, length, bytes[length])) {
        ++length;
    }
    return length;
}

} // namespace

XMLiosFilter::XMLiosFilter(const Table* table, COLsink* next) : COLattachedSink(next), pTable(table) {}

XMLiosFilter::~XMLiosFilter() = default;

bool XMLiosFilter::isUtf8(const void* data, uint32_t count) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint32_t at = 0;
    while (at < count) {
        if (bytes[at] < 0x80) {
            ++at;
            continue;
        }
        uint32_t needed = 0;
        if (wellFormedPrefix(bytes + at, count - at, needed) != needed || needed == 0) {
            return false;
        }
        at += needed;
    }
    return true;
}

const char* XMLiosFilter::reference(unsigned char byte) {
    static const std::array<COLstring, 256> References = [] {
        std::array<COLstring, 256> references;
        for (uint32_t value = 0; value < 256; ++value) {
            references[value] = "&#x";
            FMTtoHex(references[value], static_cast<uint8_t>(value));
            references[value] += ";";
        }
        return references;
    }();
    return References[byte].c_str();
}

XMLiosFilter::Rule XMLiosFilter::textRule(const char* text) {
    return {EAction::Replace, text, static_cast<uint32_t>(std::strlen(text))};
}

XMLiosFilter::Table XMLiosFilter::escapingTable() {
    Table table;
    for (uint32_t value = 0; value < 0x80; ++value) {
        table[value] = copyRule();
    }
    for (uint32_t value = 0x80; value < 256; ++value) {
        table[value] = {EAction::HighByte, nullptr, 0};
    }
    table['&'] = textRule("&amp;");
    table['<'] = textRule("&lt;");
    table['"'] = textRule("&quot;");
    table['\''] = textRule("&apos;");
    for (unsigned char space : {'\t', '\n', '\r'}) {
        table[space] = {EAction::Space, reference(space), 6};
    }
    return table;
}

void XMLiosFilter::put(const void* data, uint32_t count) {
    if (count != 0) {
        next().write(data, count);
    }
}

uint32_t XMLiosFilter::continueSequence(const unsigned char* bytes, uint32_t count) {
    unsigned char joined[4];
    std::memcpy(joined, Sequence, SequenceLength);
    uint32_t needed = sequenceLength(Sequence[0]);
    uint32_t added = 0;
    while (SequenceLength + added < needed && added < count) {
        joined[SequenceLength + added] = bytes[added];
        ++added;
    }
    uint32_t available = SequenceLength + added;
    uint32_t valid = wellFormedPrefix(joined, available, needed);
    if (valid == needed) {
        SequenceLength = 0;
        put(joined, needed);
        return added;
    }
    if (valid == available) {
        std::memcpy(Sequence, joined, available);
        SequenceLength = available;
        return added;
    }
    // Broken: the valid start is written as references, and the byte that broke it is read again
    // on its own.
    std::memcpy(Sequence, joined, valid);
    SequenceLength = valid;
    endValue();
    return valid - (available - added);
}

uint32_t XMLiosFilter::write(const void* data, uint32_t count) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint32_t index = SequenceLength != 0 ? continueSequence(bytes, count) : 0;
    // Bytes that stay as they are gather into a run, written in one piece.
    uint32_t runStart = index;
    const Table& table = *pTable;
    while (index < count) {
        const unsigned char byte = bytes[index];
        const Rule& rule = table[byte];
        if (rule.Action == EAction::Copy) {
            AfterBlank = false;
            ++index;
            continue;
        }
        if (rule.Action == EAction::Blank) {
            if (AfterBlank) {
                put(bytes + runStart, index - runStart);
                put(reference(byte), 6);
                runStart = index + 1;
            }
            AfterBlank = true;
            ++index;
            continue;
        }
        if (rule.Action != EAction::Space) {
            AfterBlank = false;
        }
        if (rule.Action == EAction::HighByte) {
            uint32_t needed = 0;
            uint32_t valid = wellFormedPrefix(bytes + index, count - index, needed);
            if (valid != 0 && valid == needed) {
                index += needed;
                continue;
            }
            put(bytes + runStart, index - runStart);
            if (valid != 0 && index + valid == count) {
                // Cut by the end of this write: the next one may complete it.
                std::memcpy(Sequence, bytes + index, valid);
                SequenceLength = valid;
                return count;
            }
            put(reference(byte), 6);
        } else {
            put(bytes + runStart, index - runStart);
            put(rule.Text, rule.Length);
        }
        runStart = ++index;
    }
    put(bytes + runStart, index - runStart);
    return count;
}

void XMLiosFilter::endValue() {
    for (uint32_t i = 0; i < SequenceLength; ++i) {
        put(reference(Sequence[i]), 6);
    }
    SequenceLength = 0;
    AfterBlank = false;
}
