// COLhashFunc.cpp - the hash functions of the hash tables.
#include "COLhashFunc.h"

#include <cstring>

namespace {

uint32_t hashBytes(const char* s, size_t n) {
    if (n < 2) {
        return 123432;
    }
    // Each byte counts as a signed value: bytes of 0x80 and above subtract.
    auto byte = [s](size_t i) {
        return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(s[i])));
    };
    uint32_t hash = byte(n - 1);
    hash = hash * 256 + byte(n - 2);
    hash = hash * 256 + byte(1);
    hash = hash * 256 + byte(0);
    return hash;
}

} // namespace

uint32_t COLhashFunc(const COLstring& key) {
    return hashBytes(key.c_str(), key.size());
}

uint32_t COLhashFunc(const char* key) {
    return hashBytes(key, std::strlen(key));
}

uint32_t COLhashFunc(uint64_t key) {
    return static_cast<uint32_t>(key) ^ static_cast<uint32_t>(key >> 32);
}

uint32_t COLhashFunc(int64_t key) {
    return COLhashFunc(static_cast<uint64_t>(key));
}
