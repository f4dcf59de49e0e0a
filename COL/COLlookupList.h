// COLlookupList.h - the typed lookup list over COLvoidLookup.
//
// COLlookupList<K, V, Hash> keeps one node per key, each made once with the key's hash (from
// Hash::defaultHash, COLlookupHash<K> unless another is given), a copy of the key and the value.
// A node never moves while it lives, so a node found can be read and written in place. Adding a
// key that is present returns null and keeps the stored value. Walking (first/next, last/
// previous) follows the buckets, not the order of insertion. The list deletes its nodes (so a
// COLreferencePtr value releases its object) but never what a pointer value points to.
#pragma once

#include "COLkeyEqual.h"
#include "COLlookupHash.h"
#include "COLvoidLookup.h"

#include <new>

/// A node of COLlookupList: the hash it was made with, the key and the value.
template <class K, class V>
struct COLlookupListNode : COLlookupNode {
    COLlookupListNode(uint32_t hash, const K& key, const V& value) : Hash(hash), Key(key), Value(value) {}

    uint32_t Hash;
    K Key;
    V Value;
};

template <class K, class V, class Hash = COLlookupHash<K>>
class COLlookupList : public COLvoidLookup {
public:
    using Node = COLlookupListNode<K, V>;

    COLlookupList() : HashFunction(&Hash::defaultHash) {}
    /// Deletes every node.
    ~COLlookupList() override { deleteAllNodes(); }

    using COLvoidLookup::addItem;
    using COLvoidLookup::findItem;
    using COLvoidLookup::removeItem;

    /// The hash the list gives the key.
    uint32_t hashOf(const K& key) const { return HashFunction(key); }

    /// Adds the key with the value and returns the new node; null when the key is present (the
    /// stored node and value stay). "Out of memory" (0x80000500) when no node can be made.
    Node* addItem(const K& key, const V& value) {
        const uint32_t hash = HashFunction(key);
        return static_cast<Node*>(
            COLvoidLookup::addItem(hash, &key, new (std::nothrow) Node(hash, key, value)));
    }
    /// The node of the key, or null.
    Node* findItem(const K& key) const {
        return static_cast<Node*>(COLvoidLookup::findItem(HashFunction(key), &key));
    }
    /// Removes the key's node; false when the key is absent.
    bool removeItem(const K& key) { return COLvoidLookup::removeItem(HashFunction(key), &key); }

    Node* first() const { return static_cast<Node*>(COLvoidLookup::first()); }
    Node* last() const { return static_cast<Node*>(COLvoidLookup::last()); }
    Node* next(const Node* node) const { return static_cast<Node*>(COLvoidLookup::next(node)); }
    Node* previous(const Node* node) const { return static_cast<Node*>(COLvoidLookup::previous(node)); }

protected:
    void deleteNode(COLlookupNode* node) override { delete static_cast<Node*>(node); }
    uint32_t nodeHash(const COLlookupNode* node) const override {
        return static_cast<const Node*>(node)->Hash;
    }
    bool isEqual(const void* key, const COLlookupNode* node) const override {
        return COLkeyEqual<K>::isEqual(*static_cast<const K*>(key), static_cast<const Node*>(node)->Key);
    }

private:
    uint32_t (*HashFunction)(const K&);
};
