// COLpair.h - a key and its value, the entry of COLrefHashTable.
#pragma once

template <class K, class V>
struct COLpair {
    COLpair(const K& key, const V& value) : Key(key), Value(value) {}

    K Key;
    V Value;
};
