// COLrefHashTableIterator.h - walks a COLrefHashTable in its visible order.
//
// The order is bucket 0 to the last bucket and, within a bucket, the order of insertion. The
// iterator keeps indexes, not pointers: after the table changes it stays safe to use, though
// it may skip or repeat pairs.
#pragma once

#include "COLiterator.h"
#include "COLrefHashTable.h"

template <class K, class V>
class COLrefHashTableIterator : public COLiterator<K, V> {
public:
    /// An iterator before the first pair of the table, which must outlive it.
    explicit COLrefHashTableIterator(const COLrefHashTable<K, V>& table)
        : Bucket(NotStarted), Position(0), pTable(&table) {}

    bool next(K& key, V& value) override {
        if (!moveNext()) {
            return false;
        }
        key = this->key();
        value = this->value();
        return true;
    }

    bool moveNext() override {
        if (Bucket == NotStarted) {
            Bucket = 0;
            Position = 0;
        }
        const uint32_t countOfBucket = pTable->Buckets.size();
        // Skip every bucket that has no pair left at the position.
        while (Bucket < countOfBucket && pTable->Buckets[Bucket].size() <= Position) {
            ++Bucket;
            Position = 0;
        }
        if (Bucket >= countOfBucket) {
            return false;
        }
        ++Position;
        return true;
    }

    void reset() override {
        Bucket = NotStarted;
        Position = 0;
    }

    /// Failed precondition "pPair != 0" before the first move and after the end.
    const K& key() const override { return current().Key; }
    /// Failed precondition "pPair != 0" before the first move and after the end.
    const V& value() const override { return current().Value; }

private:
    static constexpr uint32_t NotStarted = 0xFFFFFFFF;

    const COLpair<K, V>& current() const {
        const COLpair<K, V>* pPair = nullptr;
        if (Bucket < pTable->Buckets.size() && Position > 0 && Position <= pTable->Buckets[Bucket].size()) {
            pPair = pTable->Buckets[Bucket][Position - 1];
        }
        COL_PRECONDITION(pPair != 0);
        return *pPair;
    }

    /// The bucket of the current pair; NotStarted before the first move.
    uint32_t Bucket;
    /// The pairs of that bucket already passed.
    uint32_t Position;
    const COLrefHashTable<K, V>* pTable;
};
