// COLwideText.cpp - conversion between UTF-8 and 16-bit wide text.
#include "COLwideText.h"

namespace {

// Converts between UTF-8 and UTF-16 one character at a time, with a char32_t code point as the
// step between them. COLutf8ToWide and COLutf8SequenceLength both read through decode, so they
// agree on what is well formed, while COLwideToUtf8 writes through encode. Malformed input is
// replaced by this value rather than reported, and no state is kept between calls.
const char32_t Replacement = 0xFFFD;

/// Reads the sequence at the start of count (> 0) bytes. Returns the bytes it takes: a whole
/// character (valid is set, character holds it) or the maximal part that cannot begin one.
size_t decode(const unsigned char* text, size_t count, char32_t& character, bool& valid) {
    const unsigned char lead = text[0];
    valid = false;
    if (lead < 0x80) {
        character = lead;
        valid = true;
        return 1;
    }
    // The range of the first continuation byte is narrowed where the lead byte alone would
    // allow overlong forms (E0, F0), surrogates (ED) or values above U+10FFFF (F4).
    size_t continuations;
    unsigned char low = 0x80, high = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms of characters below
    // 0x80.
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuations = 1;
        character = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuations = 2;
        character = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuations = 3;
        character = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        // A byte that can never lead a sequence is consumed alone, so the caller's position still
        // advances.
        return 1;
    }
    size_t taken = 1;
    for (; taken <= continuations; ++taken) {
        // The count is tested before the byte is read. The offending byte is not consumed: E2 82
        // 41 returns 2, and the next call reads 41 as "A".
        if (taken >= count || text[taken] < low || text[taken] > high) {
            return taken;
        }
        character = (character << 6) | (text[taken] & 0x3F);
        // Only the first continuation byte has a narrowed range; later ones may be anything from
        // 80 to BF.
        low = 0x80;
        high = 0xBF;
    }
    valid = true;
    return taken;
}

// Does not check for surrogates or values above U+10FFFF; COLwideToUtf8 has already replaced or
// combined surrogates before it calls this.
void encode(char32_t character, std::string& out) {
    if (character < 0x80) {
        out += static_cast<char>(character);
    } else if (character < 0x800) {
        out += static_cast<char>(0xC0 | (character >> 6));
        out += static_cast<char>(0x80 | (character & 0x3F));
    } else if (character < 0x10000) {
        out += static_cast<char>(0xE0 | (character >> 12));
        out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (character & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (character >> 18));
        out += static_cast<char>(0x80 | ((character >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (character & 0x3F));
    }
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

} // namespace

size_t COLwideLength(const char16_t* text) {
    size_t length = 0;
    if (text) {
        while (text[length]) {
            ++length;
        }
    }
    return length;
}

std::u16string COLutf8ToWide(const char* text, size_t count) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    std::u16string out;
    // Enough for any input: no byte yields more than one unit, and a four-byte sequence yields
    // two.
    out.reserve(count);
    size_t position = 0;
    while (position < count) {
        char32_t character = 0;
        bool valid;
        position += decode(bytes + position, count - position, character, valid);
        if (!valid) {
            // After a failure character may hold the bits of a partial sequence, so it must be
            // overwritten.
            character = Replacement;
        }
        if (character >= 0x10000) {
            // U+1F600 leaves 0xF600 here; its upper ten bits 0x3D give D83D and its lower ten
            // 0x200 give DE00.
            character -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (character >> 10));
            out += static_cast<char16_t>(0xDC00 + (character & 0x3FF));
        } else {
            out += static_cast<char16_t>(character);
        }
    }
    return out;
}

std::string COLwideToUtf8(const char16_t* text, size_t count) {
    std::string out;
    // Only a starting size, since one unit can need three bytes; the string grows when necessary.
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        char32_t character = text[i];
        // The bound is tested before the next unit is read, so a high surrogate in last place
        // counts as unpaired.
        if (isHighSurrogate(text[i]) && i + 1 < count && isLowSurrogate(text[i + 1])) {
            character = 0x10000 + ((character - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (isHighSurrogate(text[i]) || isLowSurrogate(text[i])) {
            character = Replacement;
        }
        encode(character, out);
    }
    return out;
}

size_t COLutf8SequenceLength(const char* text, size_t count) {
    if (count == 0) {
        return 0;
    }
    char32_t character;
    bool valid;
    const size_t taken = decode(reinterpret_cast<const unsigned char*>(text), count, character, valid);
    return valid ? taken : 0;
}
