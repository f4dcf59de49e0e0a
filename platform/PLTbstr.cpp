// PLTbstr.cpp - length-prefixed 16-bit strings, our stand-in for OLE automation strings.
#include "PLTbstr.h"

#include "PLTerror.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The prefix keeps the characters at an even offset from malloc's aligned block.
const size_t PrefixSize = sizeof(uint32_t);

} // namespace

// Prefix, characters and terminator share one malloc block, and the caller gets the address just
// past the prefix. The other two functions step back by the same PrefixSize.
PLTbstr PLTallocStringLen(const char16_t* text, uint32_t count) {
    // Leaves room for the terminator within 32 bits: the largest accepted count is 2147483646,
    // which gives 4294967292 bytes.
    if (count > (UINT32_MAX - sizeof(char16_t)) / sizeof(char16_t)) {
        PLTsetLastErrorFromErrno(ENOMEM);
        return nullptr;
    }
    const uint32_t byteCount = count * static_cast<uint32_t>(sizeof(char16_t));
    char* block = static_cast<char*>(std::malloc(PrefixSize + byteCount + sizeof(char16_t)));
    if (!block) {
        PLTsetLastErrorFromErrno(ENOMEM);
        return nullptr;
    }
    // The prefix counts bytes, so three characters store 6.
    std::memcpy(block, &byteCount, PrefixSize);
    PLTbstr string = reinterpret_cast<char16_t*>(block + PrefixSize);
    if (text) {
        std::memcpy(string, text, byteCount);
    } else {
        std::memset(string, 0, byteCount);
    }
    string[count] = 0;
    return string;
}

void PLTfreeString(PLTbstr string) {
    if (string) {
        // free needs the address malloc returned, which lies before the characters.
        std::free(reinterpret_cast<char*>(string) - PrefixSize);
    }
}

uint32_t PLTstringLen(const char16_t* string) {
    if (!string) {
        return 0;
    }
    uint32_t byteCount;
    // Reading the prefix instead of searching for a zero also counts zero characters inside the
    // string.
    std::memcpy(&byteCount, reinterpret_cast<const char*>(string) - PrefixSize, PrefixSize);
    return byteCount / static_cast<uint32_t>(sizeof(char16_t));
}
