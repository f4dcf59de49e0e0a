// COLstring.cpp - the reference-counted byte string of the whole system.
#include "COLstring.h"

#include "COLbuffer.h"
#include "COLerror.h"
#include "COLwideText.h"

#include <atomic>
#include <cstring>

namespace {

// Implements a string as a pointer to a shared, counted block, so that copying a string copies no
// text. Blocks come in fixed sizes with the characters inside the object, in a heap-backed form
// for longer text, and in a form that points into a COLbuffer. Constructors build a block and hand
// it to take, which counts it and drops the old one; release gives a block up, and the last holder
// deletes it. operator[] and get_buffer call copyOnWrite first, while append writes in place only
// when the block is unshared and roomy enough. A string without a block is a valid empty string.
template <uint32_t Size>
struct COLstringRefFixed : COLstringRef {
    char Storage[Size];
    COLstringRefFixed() {
        Buffer = Storage;
        // One byte is kept for the terminating zero, so 16 bytes of storage hold 15 characters.
        Capacity = Size - 1;
        Storage[0] = 0;
    }
};

using COLstringRef16 = COLstringRefFixed<16>;
using COLstringRef64 = COLstringRefFixed<64>;
using COLstringRef256 = COLstringRefFixed<256>;

// Block for text above 255 bytes or for an explicitly requested capacity; the characters are a
// separate allocation that the block owns.
struct COLstringRefN : COLstringRef {
    explicit COLstringRefN(uint32_t capacity) {
        Buffer = new char[static_cast<size_t>(capacity) + 1];
        Capacity = capacity;
        Buffer[0] = 0;
    }
    ~COLstringRefN() override { delete[] Buffer; }
};

// Text lying inside a COLbuffer; the reference keeps the buffer alive.
struct COLstringRefInplace : COLstringRef {
    // The text at position must end with a zero byte, since its length is measured here. The
    // reference taken on the buffer is given back in the destructor.
    COLstringRefInplace(char* position, COLbuffer* buffer) : pBuffer(buffer) {
        Buffer = position;
        // Capacity equals the length, so there is no spare room and appending to the full text
        // moves it to a block of its own instead of overwriting the buffer's following bytes.
        Capacity = CountOfCharacter = static_cast<uint32_t>(std::strlen(position));
        pBuffer->AddRef();
    }
    ~COLstringRefInplace() override { pBuffer->Release(); }
    COLbuffer* pBuffer;
};

/// A new, empty buffer object of the size class for the needed length.
COLstringRef* makeReference(uint32_t length) {
    // The limits are the capacities of the fixed blocks: 15 bytes fit the smallest, 16 go to the
    // next, and 300 get a heap block with capacity 600.
    if (length <= 15) {
        return new COLstringRef16;
    }
    if (length <= 63) {
        return new COLstringRef64;
    }
    if (length <= 255) {
        return new COLstringRef256;
    }
    // Doubling would overflow for the very largest texts; they get exactly what they need.
    return new COLstringRefN(length <= 0x7FFFFFFE ? 2 * length : length);
}

/// A new buffer object holding a copy of count bytes of data.
COLstringRef* makeCopy(const char* data, uint32_t count) {
    COLstringRef* reference = makeReference(count);
    if (count) {
        std::memcpy(reference->Buffer, data, count);
    }
    reference->Buffer[count] = 0;
    reference->CountOfCharacter = count;
    return reference;
}

} // namespace

// Stands in for the text of a string that has no block; it has room for the terminating zero and
// nothing else.
char COLstring::EmptyText[1] = {0};
const uint32_t COLstring::ZeroLength = 0;

COLstring::COLstring() : Current(nullptr), pReference(nullptr), SourcePosition(0) {}

// Shares the block and adds a reference. The source position is not copied: the new string is
// written out from its first byte.
COLstring::COLstring(const COLstring& other)
    : COLsink(), COLsource(), Current(other.Current), pReference(other.pReference), SourcePosition(0) {
    if (pReference) {
        pReference->CountOfReference.fetch_add(1, std::memory_order_relaxed);
    }
}

// The reference changes hands without touching the count; other is left without a block, so its
// destructor releases nothing.
COLstring::COLstring(COLstring&& other) noexcept
    : COLsink(), COLsource(), Current(other.Current), pReference(other.pReference), SourcePosition(0) {
    other.Current = nullptr;
    other.pReference = nullptr;
}

COLstring::COLstring(const COLstring& source, const uint32_t& start, const uint32_t& count) : COLstring() {
    const uint32_t length = source.size();
    if (!source.pReference) {
        return;
    }
    if (start == 0 && count >= length) {
        *this = source;
        return;
    }
    if (start >= length) {
        return;
    }
    // Subtracting from length avoids the overflow that start + count could have: with length 5,
    // start 2 and count 100, n is 3.
    const uint32_t n = count < length - start ? count : length - start;
    take(makeCopy(source.Current + start, n));
}

COLstring::COLstring(const char* text) : COLstring() {
    // Null and empty text both leave the string without a block.
    if (text && *text) {
        take(makeCopy(text, static_cast<uint32_t>(std::strlen(text))));
    }
}

COLstring::COLstring(const char* SourceString, uint32_t StartIndex, uint32_t count) : COLstring() {
    COL_PRECONDITION(0 != SourceString);
    uint32_t SourceLength;
    if (count == npos) {
        SourceLength = static_cast<uint32_t>(std::strlen(SourceString));
    } else {
        // The search for the zero byte stops at StartIndex + count, so text without one is not
        // read beyond that range. For "abcdef" with StartIndex 2 and count 3 the limit is 5, the
        // rest 3, and the result "cde". The sum is 64 bits wide so that it cannot wrap.
        const uint64_t limit = static_cast<uint64_t>(StartIndex) + count;
        SourceLength = static_cast<uint32_t>(strnlen(SourceString, limit));
    }
    COL_PRECONDITION(StartIndex <= SourceLength);
    const uint32_t rest = SourceLength - StartIndex;
    take(makeCopy(SourceString + StartIndex, count == npos || count > rest ? rest : count));
}

COLstring::COLstring(char character) : COLstring() { take(makeCopy(&character, 1)); }

COLstring::COLstring(uint32_t count, char character) : COLstring() {
    COLstringRef* reference = makeReference(count);
    std::memset(reference->Buffer, character, count);
    reference->Buffer[count] = 0;
    reference->CountOfCharacter = count;
    take(reference);
}

// Makes an empty string with exactly the given capacity reserved; the unnamed pointer only selects
// this overload.
COLstring::COLstring(const uint32_t& capacity, const char*) : COLstring() {
    take(new COLstringRefN(capacity));
}

COLstring::COLstring(char* position, COLbuffer* pBuffer) : COLstring() {
    COL_PRECONDITION(pBuffer != 0);
    take(new COLstringRefInplace(position, pBuffer));
}

COLstring::COLstring(const char16_t* text) : COLstring() {
    if (!text) {
        return;
    }
    const std::string converted = COLwideToUtf8(text, COLwideLength(text));
    // Leaves room for the two bytes added below without wrapping.
    COL_PRECONDITION_TEXT(converted.size() < npos - 2, "Capacity >= Length");
    const uint32_t length = static_cast<uint32_t>(converted.size());
    // The two extra bytes count in the choice of block: 14 bytes of converted text ask for 16 and
    // get the 63-character block.
    COLstringRef* reference = makeReference(length + 2);
    std::memcpy(reference->Buffer, converted.data(), length);
    reference->Buffer[length] = 0;
    reference->CountOfCharacter = length;
    take(reference);
}

COLstring::~COLstring() {
    // fetch_sub returns the count before the subtraction, so 1 means this was the last holder.
    if (pReference && pReference->CountOfReference.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete pReference;
    }
}

void COLstring::release() {
    if (!pReference) {
        return;
    }
    COLstringRef* reference = pReference;
    COL_PRECONDITION_TEXT(reference->CountOfReference.load() != 0, "CountOfReference != 0");
    Current = nullptr;
    pReference = nullptr;
    if (reference->CountOfReference.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete reference;
    }
}

void COLstring::take(COLstringRef* reference) {
    // The new block is counted before the old one is dropped, and callers may still read the old
    // text while they build the new block.
    reference->CountOfReference.fetch_add(1, std::memory_order_relaxed);
    release();
    pReference = reference;
    Current = reference->Buffer;
}

COLstring& COLstring::operator=(const COLstring& other) {
    // Covers self-assignment, two strings already sharing a block, and two without one.
    if (pReference == other.pReference) {
        return *this;
    }
    if (other.pReference) {
        // Count first: other may be the last holder of a buffer that this string's release frees.
        other.pReference->CountOfReference.fetch_add(1, std::memory_order_relaxed);
    }
    COLstringRef* reference = other.pReference;
    release();
    pReference = reference;
    Current = reference ? reference->Buffer : nullptr;
    return *this;
}

// Swaps instead of releasing: other receives the old block and gives it up when it is itself
// destroyed or reassigned.
COLstring& COLstring::operator=(COLstring&& other) noexcept {
    if (this != &other) {
        std::swap(Current, other.Current);
        std::swap(pReference, other.pReference);
    }
    return *this;
}

COLstring& COLstring::operator=(const char16_t* text) { return *this = COLstring(text); }

// A block can exist with no characters in it, as after reserving capacity, so both cases are
// tested.
bool COLstring::is_null() const { return !pReference || pReference->CountOfCharacter == 0; }

uint32_t COLstring::capacity() const { return pReference ? pReference->Capacity : 0; }

const COLstring& COLstring::emptyString() {
    static const COLstring Empty("");
    return Empty;
}

void COLstring::copyOnWrite() {
    // A sole holder keeps its block and writes in place; otherwise the text is copied and the
    // other holders keep the old block.
    if (pReference && pReference->CountOfReference.load(std::memory_order_acquire) > 1) {
        take(makeCopy(Current, pReference->CountOfCharacter));
    }
}

void COLstring::setLength(uint32_t length) {
    // Capacity leaves out the terminating zero, so the write below stays in the block even when
    // length equals it.
    COL_PRECONDITION_TEXT(pReference && pReference->Capacity >= length, "Capacity >= Length");
    pReference->CountOfCharacter = length;
    Current[length] = 0;
}

char& COLstring::operator[](const uint32_t& Index) {
    COL_PRECONDITION(Index < COLstring::size());
    // The copy must come before the reference is handed out, or a write through it would change
    // the other strings sharing the block.
    copyOnWrite();
    return Current[Index];
}

char* COLstring::get_buffer() {
    copyOnWrite();
    return Current ? Current : EmptyText;
}

COLstring& COLstring::append(uint32_t count, const char* Buffer) {
    if (count == 0) {
        return *this;
    }
    COL_PRECONDITION(Buffer != 0);
    const uint32_t length = size();
    // Written as a subtraction so that the test itself cannot overflow; past it, length + count
    // stays below npos.
    COL_PRECONDITION_TEXT(count <= npos - 1 - length, "Capacity >= Length1+Length2");
    if (pReference && pReference->CountOfReference.load(std::memory_order_acquire) == 1 &&
        pReference->Capacity > length + count) {
        // The appended bytes may lie in this very text; memmove keeps that safe.
        std::memmove(Current + length, Buffer, count);
        pReference->CountOfCharacter = length + count;
        Current[length + count] = 0;
        return *this;
    }
    COLstringRef* reference = makeReference(length + count);
    if (length) {
        std::memcpy(reference->Buffer, Current, length);
    }
    // Buffer may point into the current text, which is still alive here because take releases the
    // old block only afterwards.
    std::memcpy(reference->Buffer + length, Buffer, count);
    reference->Buffer[length + count] = 0;
    reference->CountOfCharacter = length + count;
    take(reference);
    return *this;
}

// character is a copy of its own, so its address stays good even when it was read from this
// string.
COLstring& COLstring::operator+=(char character) { return append(1, &character); }

COLstring& COLstring::operator+=(const char* SourceString) {
    COL_PRECONDITION(SourceString != 0);
    return append(static_cast<uint32_t>(std::strlen(SourceString)), SourceString);
}

COLstring& COLstring::operator+=(const COLstring& other) { return append(other.size(), other.c_str()); }

void COLstring::clear() { release(); }

uint32_t COLstring::write(const void* data, uint32_t count) {
    append(count, static_cast<const char*>(data));
    return count;
}

void COLstring::writeChunk(uint32_t count) {
    const uint32_t length = size();
    if (SourcePosition >= length) {
        setEndOfSource(true);
        return;
    }
    // With 2500 bytes and chunks of 1024 the third call starts at 2048, is cut to 452 bytes and
    // marks the end at once.
    if (static_cast<uint64_t>(SourcePosition) + count >= length) {
        setEndOfSource(true);
        count = length - SourcePosition;
    }
    // Read through c_str: pushing a shared text out needs no copy of its own.
    next().write(c_str() + SourcePosition, count);
    SourcePosition += count;
}
