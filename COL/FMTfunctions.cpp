// FMTfunctions.cpp - turning texts and bytes into printable form.
#include "FMTfunctions.h"

#include "COLerror.h"
#include "COLostream.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

// Makes log messages and raw bytes readable, either by rewriting line breaks or by spelling bytes
// in hexadecimal. FMTtoHex and FMTbinaryDump share one table of digit pairs and write straight to
// a sink, and their stream overloads only pass on the stream's sink. FMTfromHex goes the other way
// through hexDigit, which throws on a bad character. FMTmakeMessagePrintable builds a new string
// and uses this helper for the numbers in its truncation notice.
COLstring decimal(uint32_t value) {
    char digits[16];
    const int length = std::snprintf(digits, sizeof digits, "%u", value);
    return COLstring(digits, 0, static_cast<uint32_t>(length));
}

/// For each byte, its high digit in the high byte and its low digit in the low byte.
const std::array<uint16_t, 256>& hexPairs() {
    // Built once, on the first call; threads that arrive meanwhile wait until it is complete.
    static const std::array<uint16_t, 256> table = [] {
        const char digits[] = "0123456789ABCDEF";
        std::array<uint16_t, 256> pairs{};
        for (unsigned high = 0; high < 16; ++high) {
            for (unsigned low = 0; low < 16; ++low) {
                // Byte 0x3A, for example, gets 0x3341: "3" in the high byte and "A" in the low
                // one.
                pairs[high * 16 + low] = static_cast<uint16_t>(static_cast<unsigned char>(digits[high]) << 8 |
                                                               static_cast<unsigned char>(digits[low]));
            }
        }
        return pairs;
    }();
    return table;
}

uint8_t hexDigit(char character) {
    if (character >= '0' && character <= '9') {
        return static_cast<uint8_t>(character - '0');
    }
    if (character >= 'A' && character <= 'F') {
        return static_cast<uint8_t>(character - 'A' + 10);
    }
    if (character >= 'a' && character <= 'f') {
        return static_cast<uint8_t>(character - 'a' + 10);
    }
    COLstring description("Invalid Hex Character: ");
    description += character;
    throw COLerror(description, COL_ERROR_GENERAL);
}

} // namespace

COLstring FMTmakeMessagePrintable(COLstring message, COLstring lineEnd, uint32_t maxLength) {
    // The cut comes before the conversion, so maxLength limits the original bytes; the notice and
    // longer line ends can make the result exceed it.
    if (maxLength != COLstring::npos && message.size() > maxLength) {
        const uint32_t originalLength = message.size();
        message = COLstring(message, 0, maxLength);
        message += lineEnd;
        message += "<message output truncated to ";
        message += decimal(maxLength);
        message += " bytes from original length of ";
        message += decimal(originalLength);
        message += " bytes>";
        message += lineEnd;
    }

    // One pass, the line end matched before a lone CR or LF so that a CR LF line end stays one
    // break. Runs between breaks are copied whole.
    const char* text = message.c_str();
    const uint32_t length = message.size();
    const char* end = lineEnd.c_str();
    const uint32_t endLength = lineEnd.size();
    COLstring result;
    uint32_t runStart = 0;
    uint32_t position = 0;
    while (position < length) {
        uint32_t breakLength = 0;
        // The remaining length is compared first so that memcmp stays inside the text. With CR LF
        // as line end, "A\r\nB\rC" becomes "A\r\nB\r\nC".
        if (endLength > 0 && length - position >= endLength &&
            std::memcmp(text + position, end, endLength) == 0) {
            breakLength = endLength;
        } else if (text[position] == '\r' || text[position] == '\n') {
            breakLength = 1;
        }
        if (breakLength == 0) {
            ++position;
            continue;
        }
        // For adjacent breaks the run is empty and only the line end is added, so blank lines
        // survive.
        result.append(position - runStart, text + runStart);
        result.append(endLength, end);
        position += breakLength;
        runStart = position;
    }
    // The text after the last break gets no line end of its own.
    result.append(length - runStart, text + runStart);
    return result;
}

void FMTtoHex(COLsink& sink, uint8_t byte) {
    const uint16_t pair = hexPairs()[byte];
    const char high = static_cast<char>(pair >> 8);
    const char low = static_cast<char>(pair & 0xFF);
    sink.write(&high, 1);
    sink.write(&low, 1);
}

uint8_t FMTfromHex(char high, char low) {
    // Converted in a statement of its own so that, when both characters are bad, the error names
    // the high one. "7F" gives 7 * 16 + 15 = 127.
    const uint8_t highValue = hexDigit(high);
    return static_cast<uint8_t>(highValue * 16 + hexDigit(low));
}

void FMTbinaryDump(COLsink& sink, const void* data, uint32_t count, const char* lineEnd) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // A null line end counts as empty, and the dump's lines then follow each other without a
    // separator.
    const size_t lineEndLength = lineEnd ? std::strlen(lineEnd) : 0;
    const auto& pairs = hexPairs();
    for (uint32_t lineStart = 0; lineStart < count; lineStart += 16) {
        // For a count of 20 the first line has 16 bytes and the second 4.
        const uint32_t present = count - lineStart < 16 ? count - lineStart : 16;
        // Exactly a full line: two halves of 8 * 3 + 2 = 26, then 16 characters and the blank
        // between them. There is no terminating zero, so the length is always passed along.
        char line[69];
        size_t used = 0;
        for (uint32_t half = 0; half < 16; half += 8) {
            for (uint32_t place = half; place < half + 8; ++place) {
                if (place < present) {
                    const uint16_t pair = pairs[bytes[lineStart + place]];
                    line[used++] = static_cast<char>(pair >> 8);
                    line[used++] = static_cast<char>(pair & 0xFF);
                    line[used++] = ' ';
                }
            }
            // The gap precedes the padding for absent bytes, yet each half still takes 26 places:
            // with 4 bytes present, 12 + 2 + 12. The character part therefore starts at index 52.
            line[used++] = ' ';
            line[used++] = ' ';
            for (uint32_t place = half; place < half + 8; ++place) {
                if (place >= present) {
                    line[used++] = ' ';
                    line[used++] = ' ';
                    line[used++] = ' ';
                }
            }
        }
        for (uint32_t place = 0; place < present; ++place) {
            if (place == 8) {
                line[used++] = ' ';
            }
            const unsigned char byte = bytes[lineStart + place];
            line[used++] = byte >= 0x20 && byte <= 0x7F ? static_cast<char>(byte) : '.';
        }
        // With 8 bytes or fewer the loop never reaches the middle blank, so it is added at the
        // end; every line is then 53 characters plus the bytes present.
        if (present <= 8) {
            line[used++] = ' ';
        }
        sink.write(line, static_cast<uint32_t>(used));
        if (lineEndLength > 0) {
            sink.write(lineEnd, static_cast<uint32_t>(lineEndLength));
        }
    }
}

// Writes to the sink directly, so the stream must have one.
void FMTtoHex(COLostream& stream, uint8_t byte) { FMTtoHex(*stream.sink(), byte); }

void FMTbinaryDump(COLostream& stream, const void* data, uint32_t count) {
    FMTbinaryDump(*stream.sink(), data, count, stream.getNewLine());
}
