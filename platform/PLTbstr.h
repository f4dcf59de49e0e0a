// PLTbstr.h - length-prefixed 16-bit strings, our stand-in for OLE automation strings.
//
// A PLTbstr points at the first of its 16-bit characters. The four bytes before it hold the
// byte count of the characters (not counting the terminator) and a zero character follows them,
// so the string may hold zero characters of its own and still reads as a zero-terminated text.
// Such a string is made only by PLTallocStringLen and released only by PLTfreeString.
#pragma once

#include <cstdint>

using PLTbstr = char16_t*;

/// A new string of count characters copied from text, or all zero when text is null. Null, with
/// the last error set, when it cannot be allocated or its byte count does not fit 32 bits.
PLTbstr PLTallocStringLen(const char16_t* text, uint32_t count);

/// Releases a string made by PLTallocStringLen; null does nothing.
void PLTfreeString(PLTbstr string);

/// The number of characters of the string, from its prefix; 0 for null.
uint32_t PLTstringLen(const char16_t* string);
