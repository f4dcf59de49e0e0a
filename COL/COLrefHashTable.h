// COLrefHashTable.h - the hash table with a fixed number of buckets and a visible order.
//
// Pairs are spread over a bucket count fixed when the table is built or cleared (the system
// uses 10); the table never rehashes, so a lookup costs about the count divided by the bucket
// count. Within a bucket, pairs stand in the order they were added, and a second list keeps
// every key in the order of insertion. Walking the table (COLrefHashTableIterator) goes bucket
// by bucket and, within a bucket, in insertion order: error parameters and HTTP headers are
// printed in that order.
//
// The table owns its pairs but never deletes what a pointer value points to. Keys may be
// COLstring (hashed with COLhashFunc), zero-terminated texts (the pointer is stored, not the
// text: the caller keeps the text alive; compared by bytes, hashed with COLhashFunc), 32-bit
// numbers (their own hash) and 64-bit numbers (COLhashFunc).
#pragma once

#include "COLerror.h"
#include "COLhashFunc.h"
#include "COLkeyEqual.h"
#include "COLpair.h"
#include "COLrefVect.h"

#include <cstdint>

/// How COLrefHashTable hashes a key: COLhashFunc, except that a 32-bit number is its own hash.
template <class K>
struct COLrefHashKey {
    static uint32_t hash(const K& key) { return COLhashFunc(key); }
};
template <>
struct COLrefHashKey<unsigned int> {
    static uint32_t hash(unsigned int key) { return key; }
};
template <>
struct COLrefHashKey<int> {
    static uint32_t hash(int key) { return static_cast<uint32_t>(key); }
};

template <class K, class V>
class COLrefHashTableIterator;

template <class K, class V>
class COLrefHashTable {
public:
    using Pair = COLpair<K, V>;
    /// What findIndex gives as the position of an absent key.
    static constexpr uint32_t NotFound = 0xFFFFFFFF;

    /// An empty table with BucketCount empty buckets. Failed precondition "BucketCount > 0".
    explicit COLrefHashTable(uint32_t BucketCount) { build(BucketCount); }
    /// Deletes every pair and every bucket.
    virtual ~COLrefHashTable() { deletePairs(); }
    COLrefHashTable(const COLrefHashTable&) = delete;
    COLrefHashTable& operator=(const COLrefHashTable&) = delete;

    /// The value stored under the key; an absent key is first added with a default value (the
    /// empty string for COLstring, null for pointers).
    V& operator[](const K& key) {
        Pair* pPair = find(key);
        if (!pPair) {
            pPair = add(key, V());
        }
        COL_PRECONDITION(pPair != 0);
        return pPair->Value;
    }

    /// Replaces the value of a present key, or adds the pair.
    void setValue(const K& key, const V& value) {
        if (Pair* pPair = find(key)) {
            pPair->Value = value;
        } else {
            add(key, value);
        }
    }

    /// Sets bucket to the key's bucket and position to the key's position within it, or to
    /// NotFound when the key is absent.
    void findIndex(const K& key, uint32_t& bucket, uint32_t& position) const {
        bucket = bucketOf(key);
        const COLrefVect<Pair*>& pairs = Buckets[bucket];
        for (position = 0; position < pairs.size(); ++position) {
            if (COLkeyEqual<K>::isEqual(pairs[position]->Key, key)) {
                return;
            }
        }
        position = NotFound;
    }

    /// The value stored under the key, or null when the key is absent.
    V* findValue(const K& key) {
        Pair* pPair = find(key);
        return pPair ? &pPair->Value : nullptr;
    }
    const V* findValue(const K& key) const {
        const Pair* pPair = find(key);
        return pPair ? &pPair->Value : nullptr;
    }

    /// Removes the key's pair; the other keys keep their order. An absent key changes nothing.
    void remove(const K& key) {
        uint32_t bucket;
        uint32_t position;
        findIndex(key, bucket, position);
        if (position == NotFound) {
            return;
        }
        Pair* pPair = Buckets[bucket][position];
        for (uint32_t i = 0; i < Keys.size(); ++i) {
            if (Keys[i] == &pPair->Key) {
                Keys.remove(i);
                break;
            }
        }
        Buckets[bucket].remove(position);
        delete pPair;
        --Count;
    }

    /// Deletes every pair and bucket and starts again with BucketCount empty buckets. Failed
    /// precondition "BucketCount > 0".
    void clear(uint32_t BucketCount) {
        COL_PRECONDITION(BucketCount > 0);
        deletePairs();
        build(BucketCount);
    }

    /// The number of pairs.
    uint32_t size() const { return Count; }
    /// The number of buckets.
    uint32_t countOfBucket() const { return Buckets.size(); }
    /// The key at position Index in the order of insertion. Failed precondition "Index < m_Size".
    const K& key(uint32_t Index) const { return *Keys[Index]; }

private:
    friend class COLrefHashTableIterator<K, V>;

    void build(uint32_t BucketCount) {
        COL_PRECONDITION(BucketCount > 0);
        Buckets.resize(0);
        Buckets.resize(BucketCount);
        Keys.resize(0);
        Count = 0;
    }

    void deletePairs() {
        for (uint32_t b = 0; b < Buckets.size(); ++b) {
            const COLrefVect<Pair*>& pairs = Buckets[b];
            for (uint32_t i = 0; i < pairs.size(); ++i) {
                delete pairs[i];
            }
        }
    }

    uint32_t bucketOf(const K& key) const { return COLrefHashKey<K>::hash(key) % Buckets.size(); }

    Pair* find(const K& key) const {
        const COLrefVect<Pair*>& pairs = Buckets[bucketOf(key)];
        for (uint32_t i = 0; i < pairs.size(); ++i) {
            if (COLkeyEqual<K>::isEqual(pairs[i]->Key, key)) {
                return pairs[i];
            }
        }
        return nullptr;
    }

    Pair* add(const K& key, const V& value) {
        COLrefVect<Pair*>& pairs = Buckets[bucketOf(key)];
        // Room first in both lists, so that a failure leaves no pair half entered.
        pairs.reserve(pairs.size() + 1);
        Keys.reserve(Keys.size() + 1);
        Pair* pPair = new Pair(key, value);
        pairs.push_back(pPair);
        Keys.push_back(&pPair->Key);
        ++Count;
        return pPair;
    }

    /// One vector of pair pointers per bucket, pairs in the order they were added.
    COLrefVect<COLrefVect<Pair*>> Buckets;
    /// The key inside each pair, in the order of insertion.
    COLrefVect<K*> Keys;
    uint32_t Count = 0;
};
