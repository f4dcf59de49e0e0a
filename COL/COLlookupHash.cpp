// COLlookupHash.cpp - the default hash functions of COLlookupList.
#include "COLlookupHash.h"

#include <cstring>

namespace {

// The shift count has to stay between 1 and 31, because shifting a 32-bit value by 32 is
// undefined. The string hash keeps to this by passing a sum mod 31 plus 1.
uint32_t rotateRight(uint32_t value, uint32_t bits) { return (value >> bits) | (value << (32 - bits)); }

uint32_t rotateLeft(uint32_t value, uint32_t bits) { return (value << bits) | (value >> (32 - bits)); }

template <class K>
uint32_t byteRotationHash(const K& key) {
    unsigned char bytes[sizeof(K)];
    std::memcpy(bytes, &key, sizeof(K));
    uint32_t hash = 0;
    // On a little-endian machine the int 0x00010203 lies in memory as 03 02 01 00. The 03 is
    // skipped, then the hash goes 2, 65 (64 XOR 1) and 2080 (65 * 32, XOR 0).
    for (size_t i = 1; i < sizeof(K); ++i) {
        hash = rotateLeft(hash, 5) ^ bytes[i];
    }
    return hash;
}

} // namespace

uint32_t COLlookupHash<COLstring>::defaultHash(const COLstring& key) {
    const uint32_t length = key.size();
    const unsigned char* s = reinterpret_cast<const unsigned char*>(key.c_str());
    // A 16-bit mask: from 65,536 bytes on, the byte stage takes over where the mask falls.
    const uint32_t wordEnd = length & 0xFFFC;
    uint32_t hash = 0;
    for (uint32_t i = 0; i < wordEnd; i += 4) {
        // The top byte is widened before its shift, since a byte from 0x80 up moved left by 24
        // does not fit a signed int.
        const uint32_t word = s[i] | (s[i + 1] << 8) | (s[i + 2] << 16) | (uint32_t(s[i + 3]) << 24);
        hash += word;
        // For "abcd" the byte sum is 97 + 98 + 99 + 100 = 394, and 394 mod 31 is 22, so the
        // rotation is by 23 bits.
        hash = rotateRight(hash, (s[i] + s[i + 1] + s[i + 2] + s[i + 3]) % 31 + 1);
    }
    for (uint32_t i = wordEnd; i < length; ++i) {
        // Sign extension turns 0xFF into 0xFFFFFFFF, and c + i below wraps modulo 2^32. The key
        // "a" gives 97, rotated right by 97 mod 31 + 1 = 5, which is 0x08000003.
        const uint32_t c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(s[i])));
        hash += c;
        hash = rotateRight(hash, (c + i) % 31 + 1);
    }
    return hash;
}

uint32_t COLlookupHash<char>::defaultHash(const char& key) {
    // Signed bytes c and -3 - c collide: -1 and -2 both give -2, stored as 0xFFFFFFFE.
    const int32_t c = static_cast<signed char>(key);
    return static_cast<uint32_t>(c * (c + 3));
}

uint32_t COLlookupHash<unsigned char>::defaultHash(const unsigned char& key) {
    const uint32_t c = key;
    return c * (c + 3);
}

uint32_t COLlookupHash<short>::defaultHash(const short& key) { return byteRotationHash(key); }
uint32_t COLlookupHash<unsigned short>::defaultHash(const unsigned short& key) {
    return byteRotationHash(key);
}
uint32_t COLlookupHash<int>::defaultHash(const int& key) { return byteRotationHash(key); }
uint32_t COLlookupHash<unsigned int>::defaultHash(const unsigned int& key) { return byteRotationHash(key); }
uint32_t COLlookupHash<long>::defaultHash(const long& key) { return byteRotationHash(key); }
uint32_t COLlookupHash<unsigned long>::defaultHash(const unsigned long& key) { return byteRotationHash(key); }
uint32_t COLlookupHash<long long>::defaultHash(const long long& key) { return byteRotationHash(key); }
uint32_t COLlookupHash<unsigned long long>::defaultHash(const unsigned long long& key) {
    return byteRotationHash(key);
}
