// COLstring.h - the reference-counted byte string of the whole system.
//
// The text lives in a separately allocated buffer object that copies share until one of them
// writes (copy on write). Texts of up to 15, 63 and 255 bytes live inside buffer objects of 16,
// 64 and 256 bytes; longer ones get a buffer of twice the needed length. A string without text
// has no buffer object at all. A COLstring is also a sink (bytes written to it are appended) and
// a source (it pushes its text into the attached sink), so streams format into it and read it.
//
// Strings are byte strings: they may hold zero bytes, and a count of 0xFFFFFFFF (npos) means "up
// to the end". A string object is used by one thread at a time; copies that share a buffer may
// live on different threads (the buffer's count is atomic).
#pragma once

#include "COLsink.h"
#include "COLsource.h"

#include <cstdint>

class COLbuffer;
struct COLstringRef;

class COLstring : public COLsink, public COLsource {
public:
    /// "No position" and "up to the end".
    static constexpr uint32_t npos = 0xFFFFFFFF;

    /// Empty, without a buffer object.
    COLstring();
    /// Shares the other's buffer object.
    COLstring(const COLstring& other);
    COLstring(COLstring&& other) noexcept;
    /// The substring of count bytes from start; shares the buffer when it is the whole text.
    COLstring(const COLstring& source, const uint32_t& start, const uint32_t& count);
    /// A copy of the zero-terminated text; null or empty gives an empty string.
    COLstring(const char* text);
    /// A copy of part of the text: count bytes (npos: to the end) from start, stopping at a zero
    /// byte. Failed preconditions "0 != SourceString" and "StartIndex <= SourceLength".
    COLstring(const char* text, uint32_t start, uint32_t count);
    /// One character, a zero byte included.
    explicit COLstring(char character);
    /// The character repeated count times (count 0 gives an empty buffer object).
    COLstring(uint32_t count, char character);
    /// An empty string with a buffer object of exactly this capacity; the text is not read.
    COLstring(const uint32_t& capacity, const char* unused);
    /// Wraps the zero-terminated text at position, which lies inside buffer, without copying it;
    /// the string holds a reference on the buffer. Failed precondition "pBuffer != 0".
    COLstring(char* position, COLbuffer* pBuffer);
    ~COLstring() override;

    COLstring& operator=(const COLstring& other);
    COLstring& operator=(COLstring&& other) noexcept;

    /// The length; a reference to a static 0 without a buffer object.
    const uint32_t& size() const;
    /// The text, zero-terminated; never null.
    const char* c_str() const;
    /// True without a buffer object or with an empty text.
    bool is_null() const;
    /// The character at the index, unchecked.
    char operator[](const uint32_t& index) const { return c_str()[index]; }
    /// Writable access to one character; un-shares first. Failed precondition
    /// "Index < COLstring::size()".
    char& operator[](const uint32_t& index);
    /// Writable access to the whole text; un-shares first. Without a buffer object it returns a
    /// static empty text that must not be written.
    char* get_buffer();
    /// The most bytes the buffer object holds without moving (0 without one).
    uint32_t capacity() const;

    /// A process-wide empty string.
    static const COLstring& emptyString();

    /// Appends count bytes exactly as given, zero bytes included. Count 0 does nothing; no data
    /// with a count above 0 is the failed precondition "Buffer != 0".
    COLstring& append(uint32_t count, const char* data);
    COLstring& operator+=(char character);
    /// Failed precondition "SourceString != 0" for a null text.
    COLstring& operator+=(const char* text);
    COLstring& operator+=(const COLstring& other);
    /// Releases the buffer object.
    void clear();

    // COLsink: bytes written are appended.
    uint32_t write(const void* data, uint32_t count) override;

    // COLsource: pushes the text to the attached sink.
    void writeChunk(uint32_t count) override;
    void resetSourcePosition() override { SourcePosition = 0; }

protected:
    bool valid_index(uint32_t index) const { return index <= size(); }
    bool valid_element(uint32_t index) const { return index < size(); }

private:
    /// Gives this string a buffer object of its own when it shares one.
    void copyOnWrite();
    /// Takes a new buffer object (count 0) in place of the current one.
    void take(COLstringRef* reference);
    void release();

    char* Current;
    COLstringRef* pReference;
    uint32_t SourcePosition;
};
