// COLstringOperations.cpp - comparison, search, ranges, splitting and conversions of COLstring.
#include "COLstring.h"

#include "COLerror.h"
#include "COLwideText.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

namespace {

// Searches, compares, cuts, joins and converts the text of a string. Methods that build a new text
// assemble it in a separate result and move that into the string at the end, so arguments that
// are, or point into, the same string stay readable until then. Methods that change characters in
// place first ask get_buffer for an unshared text, which keeps other copies of a shared buffer
// unchanged. Searches go through two helpers that take a zero-terminated needle, and the splitting
// and replacing methods work from the positions these return. Conversions to wide text read up to
// the first zero byte.
const uint32_t npos = COLstring::npos;

// Neither text may be null; compare passes c_str(), which is never null, or a pointer it has
// checked.
int compareTexts(const char* left, const char* right) {
    // strcmp compares as unsigned bytes, which is the order we promise.
    const int result = std::strcmp(left, right);
    // strcmp promises only the sign of its result, so the value is reduced to the -1, 0 or 1 that
    // callers are told to expect.
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

/// The offset of the first needle at or after start in text, seeing text up to its zero byte.
uint32_t findText(const COLstring& text, const char* needle, uint32_t start) {
    // strstr would find an empty needle at once, so it is refused here. The start is checked
    // before it is added to the pointer; a start equal to the length is allowed and finds only the
    // terminator, hence nothing.
    if (needle[0] == 0 || start > text.size()) {
        return npos;
    }
    const char* match = std::strstr(text.c_str() + start, needle);
    // The index counts from the beginning of the text, not from start.
    return match ? static_cast<uint32_t>(match - text.c_str()) : npos;
}

/// The greatest index not above start where needle begins in text.
uint32_t rfindText(const COLstring& text, const char* needle, uint32_t start) {
    const size_t needleLength = std::strlen(needle);
    const uint32_t length = text.size();
    // This test must come before the subtractions below: it rules out an empty text as well, so
    // neither length - 1 nor length - needleLength can wrap. For a text of 5 bytes, a needle of 2
    // and start npos, the scan begins at min(4, 3) = 3.
    if (needleLength == 0 || needleLength > length) {
        return npos;
    }
    // Positions where fewer than the needle's length of characters remain cannot match.
    uint32_t position =
        std::min(start >= length ? length - 1 : start, static_cast<uint32_t>(length - needleLength));
    for (;;) {
        if (std::memcmp(text.c_str() + position, needle, needleLength) == 0) {
            return position;
        }
        // Position 0 has been tried by now, and the unsigned index would wrap if it were
        // decremented.
        if (position == 0) {
            return npos;
        }
        --position;
    }
}

/// Appends to result the count characters of source from start (npos: to its end), zero bytes
/// included; nothing for a start at or past its end.
void appendRange(COLstring& result, const COLstring& source, uint32_t start, uint32_t count) {
    const uint32_t length = source.size();
    if (start < length) {
        // With count npos the minimum is simply what remains: length 6 and start 4 append 2 bytes.
        result.append(std::min(count, length - start), source.c_str() + start);
    }
}

std::u16string wideText(const char* text) { return COLutf8ToWide(text, std::strlen(text)); }

// The array is value-initialized, so the copied text is already terminated: "ab" gives four units,
// the last two zero.
std::unique_ptr<char16_t[]> newWideCharacter(const char* text) {
    const std::u16string wide = wideText(text);
    // Two spare zero characters, as callers of the wide text expect.
    std::unique_ptr<char16_t[]> result(new char16_t[wide.size() + 2]());
    std::copy(wide.begin(), wide.end(), result.get());
    return result;
}

PLTbstr newBSTR(const char* text) {
    const std::u16string wide = wideText(text);
    // A UTF-8 text never has more UTF-16 characters than bytes, so the count fits 32 bits.
    PLTbstr result = PLTallocStringLen(wide.data(), static_cast<uint32_t>(wide.size()));
    // The failed allocation becomes an exception, so a null result from toBSTR means only that
    // there was no text to convert.
    if (!result) {
        throw COLerror("Out of memory", COL_ERROR_RESOURCE);
    }
    return result;
}

} // namespace

int COLstring::compare(const COLstring& other) const {
    // Also covers two strings without a buffer object. One without a buffer and one with an empty
    // text differ here but still compare as 0, since c_str() gives an empty text for both.
    if (pReference == other.pReference) {
        return 0;
    }
    return compareTexts(c_str(), other.c_str());
}

int COLstring::compare(const char* ComparisonString) const {
    COL_PRECONDITION(0 != ComparisonString);
    return compareTexts(c_str(), ComparisonString);
}

bool COLstring::isWhitespace() const {
    const char* text = c_str();
    for (uint32_t i = 0; i < size(); ++i) {
        if (text[i] != ' ' && text[i] != '\n' && text[i] != '\r' && text[i] != '\t') {
            return false;
        }
    }
    return true;
}

uint32_t COLstring::find(const COLstring& needle, const uint32_t& start) const {
    return findText(*this, needle.c_str(), start);
}

uint32_t COLstring::rfind(const COLstring& needle, const uint32_t& start) const {
    return rfindText(*this, needle.c_str(), start);
}

// The length as start is cut down by the helper to the last position where the needle fits.
uint32_t COLstring::rfind(const COLstring& needle) const { return rfindText(*this, needle.c_str(), size()); }

uint32_t COLstring::find_last_of(const COLstring& set, const uint32_t& start) const {
    const uint32_t length = size();
    // Beyond avoiding length - 1 on zero, this ensures that Current points to a text in the loop.
    if (length == 0) {
        return npos;
    }
    for (uint32_t position = start >= length ? length - 1 : start;; --position) {
        // The set is searched over its full size, so a zero byte inside it counts as a member. An
        // empty set matches nothing and the scan ends in npos.
        if (std::memchr(set.c_str(), static_cast<unsigned char>(Current[position]), set.size())) {
            return position;
        }
        if (position == 0) {
            return npos;
        }
    }
}

COLstring COLstring::substr(const uint32_t& start, const uint32_t& count) const {
    return COLstring(*this, start, count);
}

COLstring& COLstring::replace(uint32_t start, uint32_t count, const COLstring& with, uint32_t withStart,
                              uint32_t withCount) {
    const uint32_t length = size();
    // A start equal to the length passes, which makes replace act as an append.
    if (!pReference || start > length) {
        return *this;
    }
    COLstring result(*this, 0, start);
    appendRange(result, with, withStart, withCount);
    // The sum is taken in 64 bits because it could wrap in 32: start 4 with count 0xFFFFFFFE would
    // become 2 and bring back text that was to be dropped. Replacing 2 characters from 1 in
    // "abcdef" with "XY" joins "a", "XY" and "def".
    if (count != npos && static_cast<uint64_t>(start) + count < length) {
        appendRange(result, *this, start + count, npos);
    }
    *this = std::move(result);
    return *this;
}

COLstring& COLstring::remove(uint32_t start, uint32_t count) {
    const uint32_t length = size();
    if (!pReference || start > length) {
        return *this;
    }
    COLstring result(*this, 0, start);
    // When the removed range reaches or passes the end there is no tail to keep, and the result is
    // just the head. The 64-bit sum guards against wrapping, as in replace.
    if (count != npos && static_cast<uint64_t>(start) + count < length) {
        appendRange(result, *this, start + count, npos);
    }
    *this = std::move(result);
    return *this;
}

COLstring& COLstring::append(const char* text, uint32_t start, uint32_t count) {
    // A start past the text's end is outside the contract; it must not read beyond the text.
    if (!text || strnlen(text, start) < start) {
        return *this;
    }
    // text + start is valid here only because the check above found at least start bytes before
    // the terminator. With a count given, strnlen reads no more than count bytes, so a long text
    // is not measured to its end.
    const size_t partLength = count == npos ? std::strlen(text + start) : strnlen(text + start, count);
    // The length must fit 32 bits below npos before the cast, which would otherwise cut it
    // silently.
    COL_PRECONDITION_TEXT(partLength < npos, "Capacity >= Length1+Length2");
    // append copies before it releases the old text, so the part may lie inside this string.
    return append(static_cast<uint32_t>(partLength), text + start);
}

COLstring& COLstring::append(const COLstring& text, uint32_t start, uint32_t count) {
    // Going through the zero-terminated form means the part ends at the first zero byte, even if
    // the string is longer.
    return append(text.c_str(), start, count);
}

COLstring& COLstring::prepend(const char* text, uint32_t start, uint32_t count) {
    return insert(0, text, start, count);
}

COLstring& COLstring::prepend(const COLstring& text, uint32_t start, uint32_t count) {
    return insert(0, text.c_str(), start, count);
}

COLstring& COLstring::insert(uint32_t index, const char* text, uint32_t start, uint32_t count) {
    // The index has no meaning without existing text, so it is ignored and the constructor's
    // preconditions apply to the part.
    if (!pReference) {
        *this = COLstring(text, start, count);
        return *this;
    }
    if (!text) {
        return *this;
    }
    // The part is copied before the string is replaced, so text may point into this string.
    // Inserting "XY" at 1 in "abc" then joins "a", "XY" and "bc".
    const COLstring part(text, start, count);
    // After this the index is at most the length; at the length itself the tail is empty and the
    // insertion becomes an append.
    index = std::min(index, size());
    COLstring result(*this, 0, index);
    result += part;
    appendRange(result, *this, index, npos);
    *this = std::move(result);
    return *this;
}

COLstring& COLstring::insert(uint32_t index, const COLstring& text, uint32_t start, uint32_t count) {
    return insert(index, text.c_str(), start, count);
}

COLstring& COLstring::assign(uint32_t count, char character) {
    *this = COLstring(count, character);
    return *this;
}

void COLstring::split(COLstring& first, COLstring& second, const char* separator) const {
    const uint32_t position = separator ? findText(*this, separator, 0) : npos;
    // Both halves are built in locals because first or second may be this string, and assigning
    // one early would destroy the source of the other. If both arguments are the same object, it
    // ends up with the second half.
    COLstring before, after;
    if (position == npos) {
        before = *this;
    } else {
        before = COLstring(*this, 0, position);
        // The separator belongs to neither half: "a=b=c" split at "=" gives "a" and "b=c".
        after = COLstring(*this, position + static_cast<uint32_t>(std::strlen(separator)), npos);
    }
    first = std::move(before);
    second = std::move(after);
}

void COLstring::rsplit(COLstring& first, COLstring& second, const char* separator) const {
    // Searching backwards from the end makes "a=b=c" split into "a=b" and "c".
    const uint32_t position = separator ? rfindText(*this, separator, size()) : npos;
    COLstring before, after;
    if (position == npos) {
        after = *this;
    } else {
        before = COLstring(*this, 0, position);
        after = COLstring(*this, position + static_cast<uint32_t>(std::strlen(separator)), npos);
    }
    first = std::move(before);
    second = std::move(after);
}

void COLstring::splitAtIndex(COLstring& first, COLstring& second, uint32_t index) const {
    COLstring before, after;
    // An index equal to the length is valid and leaves the second half empty.
    if (index <= size()) {
        before = COLstring(*this, 0, index);
        after = COLstring(*this, index, npos);
    } else {
        before = *this;
    }
    first = std::move(before);
    second = std::move(after);
}

COLstring COLstring::strip(const StripType& type, const char& character) const {
    const uint32_t length = size();
    // The text kept is the half-open range from begin to end. For "xxaxx" stripped of x on both
    // sides, begin stops at 2 and end at 3, leaving "a". On an empty string neither loop reads
    // Current, which may be null.
    uint32_t begin = 0, end = length;
    if (type == StripLeading || type == StripBoth) {
        while (begin < end && Current[begin] == character) {
            ++begin;
        }
    }
    if (type == StripTrailing || type == StripBoth) {
        // Stopping at begin keeps the two runs from overlapping when the whole text consists of
        // the character.
        while (end > begin && Current[end - 1] == character) {
            --end;
        }
    }
    if (begin == end) {
        return COLstring();
    }
    return COLstring(*this, begin, end - begin);
}

void COLstring::stripAll(char character) {
    const uint32_t length = size();
    // Nothing to remove and no zero byte to cut at: the text would stay as it is.
    if (!pReference || (!std::memchr(Current, static_cast<unsigned char>(character), length) &&
                        std::strlen(Current) == length)) {
        return;
    }
    char* text = get_buffer();
    // Kept characters are moved down over removed ones. The write index never passes the read
    // index, so no unread byte is overwritten: "a-b-c" without "-" ends with kept at 3.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (text[i] != character) {
            text[kept++] = text[i];
        }
    }
    text[kept] = 0;
    // The length is measured again instead of taken from kept, because a zero byte left in the
    // text ends it there.
    setLength(static_cast<uint32_t>(std::strlen(text)));
}

void COLstring::subChar(char from, char to) {
    const uint32_t length = size();
    // Only a string that changes needs a buffer object of its own.
    if (!pReference || !std::memchr(Current, static_cast<unsigned char>(from), length)) {
        return;
    }
    char* text = get_buffer();
    // The range excludes the terminator, and the length stays the same even when zero bytes are
    // replaced or written.
    std::replace(text, text + length, from, to);
}

void COLstring::toUpperCase() {
    const uint32_t length = size();
    if (length == 0) {
        return;
    }
    char* text = get_buffer();
    for (uint32_t i = 0; i < length; ++i) {
        // toupper accepts only unsigned char values and EOF, so bytes above 127, which are
        // negative where char is signed, must be converted first. Each byte is mapped alone, and
        // the length does not change.
        text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    }
}

void COLstring::toLowerCase() {
    const uint32_t length = size();
    if (length == 0) {
        return;
    }
    char* text = get_buffer();
    for (uint32_t i = 0; i < length; ++i) {
        text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    }
}

uint32_t COLstring::substrreplace(const COLstring& search, const COLstring& replacement) {
    // Either argument may be this string, whose text is replaced below.
    const COLstring searched(search), replacing(replacement);
    const uint32_t searchLength = static_cast<uint32_t>(std::strlen(searched.c_str()));
    const uint32_t replacementLength = replacing.size();
    const uint32_t length = size();

    // The first pass only counts, so that the result can be made at its final length in one step.
    // Resuming after each match excludes overlaps: "aa" occurs once in "aaa".
    uint32_t matches = 0;
    for (uint32_t position = find(searched, 0); position != npos;
         position = find(searched, position + searchLength)) {
        ++matches;
    }
    // Adding before subtracting keeps the unsigned value from wrapping, since the matches together
    // are no longer than the text. Replacing "." by "--" in "a.b.c" gives 5 + 4 - 2 = 7.
    const uint64_t newLength = static_cast<uint64_t>(length) +
                               static_cast<uint64_t>(matches) * replacementLength -
                               static_cast<uint64_t>(matches) * searchLength;
    COL_PRECONDITION_TEXT(newLength < npos, "Capacity >= Length1+Length2");

    COLstring result(static_cast<uint32_t>(newLength), '\0');
    char* out = result.get_buffer();
    uint32_t from = 0;
    for (uint32_t i = 0; i < matches; ++i) {
        // This string is untouched until the final move, so the second pass finds the same
        // positions as the first, and the copies fill exactly the length computed.
        const uint32_t position = find(searched, from);
        std::memcpy(out, c_str() + from, position - from);
        out += position - from;
        std::memcpy(out, replacing.c_str(), replacementLength);
        out += replacementLength;
        from = position + searchLength;
    }
    // The tail is copied by length, so text behind a zero byte is kept although it was not
    // searched.
    std::memcpy(out, c_str() + from, length - from);
    *this = std::move(result);
    return matches;
}

std::unique_ptr<char16_t[]> COLstring::toWideCharacter() const {
    // Null means no buffer object; an empty text in a buffer object still yields a terminated
    // array.
    return pReference ? newWideCharacter(Current) : nullptr;
}

std::unique_ptr<char16_t[]> COLstring::toWideCharacter(const char* text) {
    return text ? newWideCharacter(text) : nullptr;
}

PLTbstr COLstring::toBSTR() const { return pReference ? newBSTR(Current) : nullptr; }

PLTbstr COLstring::toBSTR(const char* text) { return text ? newBSTR(text) : nullptr; }

uint32_t COLstring::mblen(const char* text, uint32_t count) {
    if (count > 0 && text[0] == 0) {
        return 0;
    }
    const size_t length = COLutf8SequenceLength(text, count);
    // Counting an invalid or cut sequence as one byte lets a caller stepping by this result move
    // on.
    return length ? static_cast<uint32_t>(length) : 1;
}

COLstring operator+(const char* left, const COLstring& right) {
    // The constructor turns a null left text into an empty string, whereas a null right text
    // reaches operator+= and fails there.
    COLstring result(left);
    result += right;
    return result;
}

COLstring operator+(const COLstring& left, const char* right) {
    COLstring result(left);
    result += right;
    return result;
}

COLstring operator+(char left, const COLstring& right) {
    COLstring result(left);
    result += right;
    return result;
}

COLstring operator+(const COLstring& left, char right) {
    COLstring result(left);
    result += right;
    return result;
}

COLstring operator+(const COLstring& left, const COLstring& right) {
    // The copy shares the left buffer at first; the append gives the result its own, so the left
    // operand keeps its text.
    COLstring result(left);
    result += right;
    return result;
}
