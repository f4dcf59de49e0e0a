// COLiterator.h - the interface of the iterators over key and value tables.
#pragma once

template <class K, class V>
class COLiterator {
public:
    virtual ~COLiterator() = default;

    /// Moves to the next pair and copies its key and value out; false at the end.
    virtual bool next(K& key, V& value) = 0;
    /// Moves to the next pair; false at the end.
    virtual bool moveNext() = 0;
    /// Goes back to before the first pair.
    virtual void reset() = 0;
    /// The key of the pair last moved to.
    virtual const K& key() const = 0;
    /// The value of the pair last moved to.
    virtual const V& value() const = 0;
};
