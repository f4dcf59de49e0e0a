// COLhashFunc.cpp - the hash functions of the hash tables and lookup lists.
#include "COLhashFunc.h"

#include <cstring>

namespace {

// A byte as a signed 8-bit value extended to 32 bits: bytes from 0x80 up count as negative.
uint32_t signedByte(char byte) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(byte)));
}

uint32_t hashBytes(const char* s, size_t n) {
    if (n < 2) {
        return 123432;
    }
    uint32_t h = signedByte(s[n - 1]);
    h = h * 256 + signedByte(s[n - 2]);
    h = h * 256 + signedByte(s[1]);
    h = h * 256 + signedByte(s[0]);
    return h;
}

} // namespace

uint32_t COLhashFunc(const COLstring& key) { return hashBytes(key.c_str(), key.size()); }

uint32_t COLhashFunc(const char* key) { return hashBytes(key, std::strlen(key)); }

uint32_t COLhashFunc(uint64_t key) { return static_cast<uint32_t>(key) ^ static_cast<uint32_t>(key >> 32); }

uint32_t COLhashFunc(int64_t key) { return COLhashFunc(static_cast<uint64_t>(key)); }
