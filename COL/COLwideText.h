// COLwideText.h - conversion between UTF-8 and 16-bit wide text.
//
// Wide text here is UTF-16 in char16_t units (wchar_t is 32 bits on this platform and is never
// used for it). Both directions take any input and never fail: each malformed part of a UTF-8
// text and each surrogate that is not half of a pair becomes U+FFFD, so a text that went wrong
// somewhere still converts, and a conversion never reads past the count it is given.
#pragma once

#include <cstddef>
#include <string>

/// The number of characters of a zero-terminated wide text before its zero; 0 for null.
size_t COLwideLength(const char16_t* text);

/// The UTF-16 form of count bytes of UTF-8 (zero bytes included). Each maximal part that does
/// not form a character (a stray continuation byte, a cut or overlong sequence, an encoded
/// surrogate, a value above U+10FFFF) becomes one U+FFFD.
std::u16string COLutf8ToWide(const char* text, size_t count);

/// The UTF-8 form of count wide characters (zero characters included); a surrogate pair gives
/// one four-byte sequence, an unpaired surrogate gives U+FFFD.
std::string COLwideToUtf8(const char16_t* text, size_t count);

/// The number of bytes of the well-formed UTF-8 sequence at the start of count bytes (1 to 4);
/// 0 when the bytes do not start with one, or count is 0.
size_t COLutf8SequenceLength(const char* text, size_t count);
