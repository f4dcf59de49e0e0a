// COLlookupHash.h - the default hash functions of COLlookupList, one per key type.
//
// COLlookupHash<K>::defaultHash(key) gives the 32-bit hash of a key. Key types without a
// specialisation here do not compile as lookup-list keys.
#pragma once

#include "COLstring.h"

#include <cstdint>

template <class K>
struct COLlookupHash;

/// The word-and-byte rotating hash: 0 for the empty string. Whole little-endian words are added
/// and rotated right by their byte sum mod 31 plus 1, up to the length masked with 0xFFFC; each
/// remaining byte, taken as signed, is added and rotated right by (byte + offset) mod 31 plus 1.
template <>
struct COLlookupHash<COLstring> {
    static uint32_t defaultHash(const COLstring& key);
};

/// c * (c + 3), c taken as a signed byte.
template <>
struct COLlookupHash<char> {
    static uint32_t defaultHash(const char& key);
};

/// c * (c + 3).
template <>
struct COLlookupHash<unsigned char> {
    static uint32_t defaultHash(const unsigned char& key);
};

// The numeric keys use the byte-rotation hash: h = 0, then for each byte of the key in memory
// order except the first (the lowest-order byte, which does not count), h = (h rotated left by
// 5) XOR the byte. Keys that differ only in their lowest byte collide.

template <>
struct COLlookupHash<short> {
    static uint32_t defaultHash(const short& key);
};

template <>
struct COLlookupHash<unsigned short> {
    static uint32_t defaultHash(const unsigned short& key);
};

template <>
struct COLlookupHash<int> {
    static uint32_t defaultHash(const int& key);
};

template <>
struct COLlookupHash<unsigned int> {
    static uint32_t defaultHash(const unsigned int& key);
};

template <>
struct COLlookupHash<long> {
    static uint32_t defaultHash(const long& key);
};

template <>
struct COLlookupHash<unsigned long> {
    static uint32_t defaultHash(const unsigned long& key);
};

template <>
struct COLlookupHash<long long> {
    static uint32_t defaultHash(const long long& key);
};

template <>
struct COLlookupHash<unsigned long long> {
    static uint32_t defaultHash(const unsigned long long& key);
};
