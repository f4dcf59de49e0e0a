// COLstring.h - the reference-counted byte string of the whole system.
//
// The text lives in a separately allocated buffer object that copies share until one of them
// writes (copy on write). Texts of up to 15, 63 and 255 bytes live inside buffer objects of 16,
// 64 and 256 bytes; longer ones get a buffer of twice the needed length. A string without text
// has no buffer object at all. A COLstring is also a sink (bytes written to it are appended) and
// a source (it pushes its text into the attached sink), so streams format into it and read it.
//
// Strings are byte strings: they may hold zero bytes, and a count of 0xFFFFFFFF (npos) means "up
// to the end"; a search that finds nothing returns npos. Comparison is by unsigned byte value,
// case-sensitive, and searches see a text only up to its first zero byte. Wide text is UTF-16 in
// char16_t units, converted to and from UTF-8 (COLwideText.h). A string object is used by one
// thread at a time; copies that share a buffer may live on different threads (the buffer's count
// is atomic).
#pragma once

#include "COLsink.h"
#include "COLsource.h"
#include "PLTbstr.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class COLbuffer;

// The buffer objects. The text is always followed by a zero byte.
struct COLstringRef {
    char* Buffer = nullptr;
    uint32_t Capacity = 0;
    std::atomic<uint32_t> CountOfReference{0};
    uint32_t CountOfCharacter = 0;

    COLstringRef() = default;
    COLstringRef(const COLstringRef&) = delete;
    COLstringRef& operator=(const COLstringRef&) = delete;
    virtual ~COLstringRef() = default;
};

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
    /// Empty, as from a null text (keeps COLstring(nullptr) unambiguous beside the wide text).
    COLstring(std::nullptr_t) : COLstring() {}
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
    /// The UTF-8 form of a zero-terminated wide text, in a buffer object with two bytes to spare;
    /// null gives an empty string, an empty text an empty buffer object.
    explicit COLstring(const char16_t* text);
    ~COLstring() override;

    COLstring& operator=(const COLstring& other);
    COLstring& operator=(COLstring&& other) noexcept;
    /// Becomes the UTF-8 form of the wide text, as the constructor makes it.
    COLstring& operator=(const char16_t* text);

    /// The length; a reference to a static 0 without a buffer object.
    const uint32_t& size() const { return pReference ? pReference->CountOfCharacter : ZeroLength; }
    /// The text, zero-terminated; never null.
    const char* c_str() const { return Current ? Current : EmptyText; }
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

    // Comparison.

    /// -1, 0 or 1 as this text sorts before, with or after the other, by unsigned byte value up
    /// to the first zero byte (a text that ends first is the lower). 0 at once when both share
    /// one buffer object.
    int compare(const COLstring& other) const;
    /// The same against a zero-terminated text. Failed precondition "0 != ComparisonString".
    int compare(const char* text) const;
    /// True when every character is a blank, line feed, carriage return or tab (also when empty).
    bool isWhitespace() const;

    // Searching: each returns an index, or npos when nothing is found.

    /// The first index at or after start where the needle begins; npos for an empty needle or
    /// a start past the length.
    uint32_t find(const COLstring& needle, const uint32_t& start) const;
    /// The greatest index not above start where the needle begins (a start at or past the
    /// length means the last index); npos for an empty needle or an empty string.
    uint32_t rfind(const COLstring& needle, const uint32_t& start) const;
    /// The last occurrence of the needle.
    uint32_t rfind(const COLstring& needle) const;
    /// The greatest index not above start (or the last index) whose character is one of set.
    uint32_t find_last_of(const COLstring& set, const uint32_t& start) const;

    // Parts and ranges. Each builds the new text apart and then takes it, so the arguments may
    // be (or point into) this string. Those returning COLstring& return this string.

    /// The count characters from start (npos: to the end); shares the buffer for the whole text.
    COLstring substr(const uint32_t& start, const uint32_t& count) const;
    /// Puts the count characters of with from withStart (npos: to its end) in place of the
    /// count characters from start (npos: all the rest). A start past the length, or a string
    /// without a buffer object, is left unchanged.
    COLstring& replace(uint32_t start, uint32_t count, const COLstring& with, uint32_t withStart,
                       uint32_t withCount);
    /// Removes count characters from start (npos: all the rest). A start past the length, or a
    /// string without a buffer object, is left unchanged.
    COLstring& remove(uint32_t start, uint32_t count);
    /// Appends the part of the text from start: at most count characters (npos: all), stopping
    /// at its zero byte. A null text, or a start past its end, appends nothing.
    COLstring& append(const char* text, uint32_t start, uint32_t count);
    COLstring& append(const COLstring& text, uint32_t start, uint32_t count);
    /// Puts the same part before the text. A string without a buffer object becomes the part
    /// exactly as the constructor from part of a text makes it (failed preconditions
    /// "0 != SourceString" for a null text, "StartIndex <= SourceLength" for a start past its
    /// end); otherwise a null text leaves it unchanged.
    COLstring& prepend(const char* text, uint32_t start, uint32_t count);
    COLstring& prepend(const COLstring& text, uint32_t start, uint32_t count);
    /// Puts the same part at the index (an index past the length means the end), with the
    /// failures of prepend.
    COLstring& insert(uint32_t index, const char* text, uint32_t start, uint32_t count);
    COLstring& insert(uint32_t index, const COLstring& text, uint32_t start, uint32_t count);
    /// Becomes the character repeated count times.
    COLstring& assign(uint32_t count, char character);

    // Splitting. The string itself is unchanged; first or second may be this string.

    /// At the first occurrence of the separator: first gets what comes before it, second what
    /// follows. Not found (or an empty or null separator): first gets the whole string, second
    /// an empty one.
    void split(COLstring& first, COLstring& second, const char* separator) const;
    /// The same at the last occurrence. Not found: first gets an empty string, second the whole.
    void rsplit(COLstring& first, COLstring& second, const char* separator) const;
    /// Index at most the length: first gets the characters before it, second the rest;
    /// otherwise first gets the whole string and second an empty one.
    void splitAtIndex(COLstring& first, COLstring& second, uint32_t index) const;

    // Changing characters.

    enum StripType { StripLeading = 0, StripTrailing = 1, StripBoth = 2 };

    /// A copy without the leading, the trailing or both runs of the character; the whole
    /// string when there are none (sharing its buffer), an empty one when nothing is left.
    COLstring strip(const StripType& type, const char& character) const;
    /// Removes every occurrence of the character in place; the new length is that of the text
    /// up to its first zero byte.
    void stripAll(char character);
    /// Replaces every occurrence of a character within the length, in place.
    void subChar(char from, char to);
    /// Maps every byte through the runtime's case mapping of the current locale, in place.
    void toUpperCase();
    void toLowerCase();
    /// Replaces every occurrence of search (up to its first zero byte) by replacement, left to
    /// right without overlaps and without searching the replacements again. Returns the number
    /// of replacements; an empty search text replaces nothing.
    uint32_t substrreplace(const COLstring& search, const COLstring& replacement);

    // Wide text.

    /// The text (up to its first zero byte) as zero-terminated UTF-16, with room for two more
    /// characters than it holds; null without a buffer object.
    std::unique_ptr<char16_t[]> toWideCharacter() const;
    /// The same for a zero-terminated text; null for a null text.
    static std::unique_ptr<char16_t[]> toWideCharacter(const char* text);
    /// The text (up to its first zero byte) as a new length-prefixed string, which the caller
    /// releases with PLTfreeString; null without a buffer object.
    PLTbstr toBSTR() const;
    /// The same for a zero-terminated text; null for a null text.
    static PLTbstr toBSTR(const char* text);

    // COLsink: bytes written are appended.
    uint32_t write(const void* data, uint32_t count) override;

    // COLsource: pushes the text to the attached sink.
    void writeChunk(uint32_t count) override;
    void resetSourcePosition() override { SourcePosition = 0; }

protected:
    bool valid_index(uint32_t index) const { return index <= size(); }
    bool valid_element(uint32_t index) const { return index < size(); }

private:
    /// Bytes of the multibyte (UTF-8) character at the start of count bytes of text: 0 for a
    /// zero byte, 1 for an invalid or cut sequence.
    static uint32_t mblen(const char* text, uint32_t count);
    /// Sets the length of an unshared text whose buffer object can hold it.
    void setLength(uint32_t length);
    /// Gives this string a buffer object of its own when it shares one.
    void copyOnWrite();
    /// Takes a new buffer object (count 0) in place of the current one.
    void take(COLstringRef* reference);
    void release();

    /// What a string without a buffer object reads.
    static char EmptyText[1];
    static const uint32_t ZeroLength;

    char* Current;
    COLstringRef* pReference;
    uint32_t SourcePosition;
};

/// Concatenations; each makes a new string. A null text on the left counts as empty; on the
/// right it is the failed precondition "SourceString != 0", as for operator+=.
COLstring operator+(const char* left, const COLstring& right);
COLstring operator+(const COLstring& left, const char* right);
COLstring operator+(char left, const COLstring& right);
COLstring operator+(const COLstring& left, char right);
COLstring operator+(const COLstring& left, const COLstring& right);
