// COLvoidLookup.h - the untyped core of COLlookupList: a chained hash list that grows.
//
// Nodes are made by the typed list and chained into buckets; the core never moves or copies a
// node, so node addresses stay valid for the node's whole life. The list starts with one
// bucket and grows by about half its count when an insertion meets a chain of 4 or more nodes
// while the count is at least the bucket count (never beyond 10,000 buckets). A new node goes
// to the front of its bucket. The walking order is by bucket, then along each chain, so it
// depends on the hashes and the bucket count, not on the order of insertion.
#pragma once

#include <cstdint>

/// The base of every lookup-list node: the link to the next node of the same bucket.
struct COLlookupNode {
    COLlookupNode* Next = nullptr;
};

class COLvoidLookup {
public:
    /// One empty bucket, no nodes.
    COLvoidLookup();
    /// Frees the bucket array only: the typed list deletes the nodes first.
    virtual ~COLvoidLookup();
    COLvoidLookup(const COLvoidLookup&) = delete;
    COLvoidLookup& operator=(const COLvoidLookup&) = delete;

    /// Adds the node that the caller made for the key with the hash, growing the bucket array
    /// first when the rule says so, and returns it. When the key is present already, the new
    /// node is deleted and null is returned: a duplicate never replaces the stored node.
    /// "Out of memory" (0x80000500) for a null node (the caller's allocation failed).
    COLlookupNode* addItem(uint32_t hash, const void* key, COLlookupNode* node);
    /// The node whose key equals the key, searched in bucket hash mod the bucket count, or null.
    COLlookupNode* findItem(uint32_t hash, const void* key) const;
    /// Removes and deletes the node of the key; false when there is none.
    bool removeItem(uint32_t hash, const void* key);
    /// Unlinks the node from its bucket and deletes it. Failed preconditions "Place != 0" for
    /// null and "Current->Next != 0" for a node that is not in its bucket's chain.
    void remove(COLlookupNode* Place);

    /// The head of the first non-empty bucket, or null.
    COLlookupNode* first() const;
    /// The tail of the last non-empty bucket, or null.
    COLlookupNode* last() const;
    /// The node after this one in walking order, or null at the end; next(null) is first().
    COLlookupNode* next(const COLlookupNode* node) const;
    /// The node before this one in walking order, or null at the start; previous(null) is
    /// last(). Failed precondition "Current->Next != 0" for a node not in its bucket's chain.
    COLlookupNode* previous(const COLlookupNode* node) const;

    /// Deletes every node and goes back to one empty bucket.
    void clear();

    /// The number of nodes.
    uint32_t size() const { return Count; }
    /// The number of buckets.
    uint32_t countOfBucket() const { return BucketCount; }

protected:
    /// Destroys and frees one node.
    virtual void deleteNode(COLlookupNode* node) = 0;
    /// The hash the node was made with.
    virtual uint32_t nodeHash(const COLlookupNode* node) const = 0;
    /// Whether the key equals the node's key.
    virtual bool isEqual(const void* key, const COLlookupNode* node) const = 0;

    /// Deletes every node and empties every bucket; the bucket array stays.
    void deleteAllNodes();

private:
    uint32_t bucketOf(const COLlookupNode* node) const { return nodeHash(node) % BucketCount; }
    /// The node of the chain from head whose successor is the node. Failed precondition
    /// "Current->Next != 0" when the chain does not hold it.
    static COLlookupNode* predecessor(COLlookupNode* head, const COLlookupNode* node);
    /// Rebuilds the chains over newCount buckets; keeps the old array when no new one can be had.
    void rehash(uint32_t newCount);

    COLlookupNode** Buckets;
    uint32_t BucketCount;
    uint32_t Count;
};
