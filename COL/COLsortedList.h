// COLsortedList.h - a sorted list of keys and values over the balanced tree.
//
// Each entry is a node that holds a key and a value; entries are ordered by a comparison function
// given at construction (COLsortedListCompare<K>::compare unless the list passes its own). Equal
// keys are allowed and are walked in the order in which they were added.
#pragma once

#include "COLavlTreeBase.h"

class COLstring;

/// The library's comparison of two keys: negative, 0 or positive as a is below, equal to or
/// above b. The general form uses the key type's operator<.
template <class K>
struct COLsortedListCompare {
    static int compare(const K& a, const K& b) { return a < b ? -1 : (b < a ? 1 : 0); }
};

/// Strings compare byte by byte as unsigned values, case counting: -1, 0 or 1.
template <>
struct COLsortedListCompare<COLstring> {
    static int compare(const COLstring& a, const COLstring& b);
};

template <class K, class V>
class COLsortedList : public COLavlTreeBase {
public:
    /// One entry of the list.
    struct Node : COLavlTreeNode {
        Node(const K& key, const V& value) : Key(key), Value(value) {}
        K Key;
        V Value;
    };

    /// The order of the list: negative, 0 or positive as a is below, equal to or above b.
    typedef int (*CompareFunction)(const K& a, const K& b);

    explicit COLsortedList(CompareFunction function = &COLsortedListCompare<K>::compare)
        : Compare(function) {}
    /// Deletes every entry.
    ~COLsortedList() override { clear(); }

    /// Adds an entry after any entries with an equal key; returns it.
    Node* add(const K& key, const V& value) {
        Node* node = new Node(key, value);
        return static_cast<Node*>(addItem(&node->Key, node));
    }
    /// Adds an entry unless one with an equal key exists; returns it, or null when refused.
    Node* addUnique(const K& key, const V& value) {
        Node* node = new Node(key, value);
        return static_cast<Node*>(addUniqueItem(&node->Key, node));
    }
    /// An entry with an equal key, or null.
    Node* find(const K& key) const { return static_cast<Node*>(findItem(&key)); }
    /// An entry with an equal key; else the first one above the key; else the last one.
    Node* findNearest(const K& key) const { return static_cast<Node*>(findNearestItem(&key)); }
    /// The last entry strictly below the key, or null.
    Node* findBelow(const K& key) const { return static_cast<Node*>(findBelowItem(&key)); }
    /// The first entry strictly above the key, or null.
    Node* findAbove(const K& key) const { return static_cast<Node*>(findAboveItem(&key)); }
    /// Removes one entry with an equal key; returns whether there was one.
    bool remove(const K& key) { return removeItem(&key); }
    /// Removes exactly this entry.
    void remove(Node* node) { COLavlTreeBase::remove(node); }

    Node* first() const { return static_cast<Node*>(COLavlTreeBase::first()); }
    Node* last() const { return static_cast<Node*>(COLavlTreeBase::last()); }
    /// The next entry in order (the first one for null), or null after the last.
    Node* next(const Node* node) const { return static_cast<Node*>(COLavlTreeBase::next(node)); }
    /// The previous entry in order (the last one for null), or null before the first.
    Node* previous(const Node* node) const { return static_cast<Node*>(COLavlTreeBase::previous(node)); }

protected:
    void deleteItem(COLavlTreeNode* node) override { delete static_cast<Node*>(node); }
    int compare(const void* key, const COLavlTreeNode* node) const override {
        return Compare(*static_cast<const K*>(key), static_cast<const Node*>(node)->Key);
    }

private:
    CompareFunction Compare;
};
