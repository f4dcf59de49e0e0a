// COLvoidLookup.cpp - the untyped core of COLlookupList.
#include "COLvoidLookup.h"

#include "COLerror.h"

#include <new>

namespace {

// Keeps caller-made nodes in singly linked bucket chains, choosing the bucket as hash modulo the
// bucket count. addItem checks for a duplicate, may call rehash to spread the nodes over more
// buckets, and then links the node in front. Removal and backward walking share predecessor, since
// a node knows only its successor. The typed list supplies hashing, comparison and deletion, and
// must delete the nodes before this base is destroyed.
const uint32_t MaximumBucketCount = 10000;
// The number of nodes a new key must meet in its chain before growth is considered.
const uint32_t LongChain = 4;

} // namespace

// There is at least one bucket from the start, so the modulo by BucketCount never divides by zero.
COLvoidLookup::COLvoidLookup() : Buckets(new COLlookupNode* [1] {}), BucketCount(1), Count(0) {}

// The derived part is already gone here, so deleteNode can no longer be reached for remaining
// nodes.
COLvoidLookup::~COLvoidLookup() { delete[] Buckets; }

// Takes over the node: it ends up either linked or deleted. The duplicate search walks the whole
// chain, which also yields the length for the growth test.
COLlookupNode* COLvoidLookup::addItem(uint32_t hash, const void* key, COLlookupNode* node) {
    if (!node) {
        throw COLerror("Out of memory", COL_ERROR_RESOURCE);
    }
    uint32_t bucket = hash % BucketCount;
    uint32_t chainLength = 0;
    for (COLlookupNode* current = Buckets[bucket]; current; current = current->Next) {
        if (isEqual(key, current)) {
            deleteNode(node);
            return nullptr;
        }
        ++chainLength;
    }
    // A long chain alone may just be an uneven spread, so the count must also have reached the
    // bucket count. With one bucket holding 4 nodes, a fifth key gives 4 + 2 + 1 = 7 buckets.
    if (chainLength >= LongChain && Count >= BucketCount) {
        uint32_t newCount = Count + Count / 2 + 1;
        if (newCount > MaximumBucketCount) {
            newCount = MaximumBucketCount;
        }
        // Equal only at the maximum, where a rebuild would change nothing.
        if (newCount != BucketCount) {
            rehash(newCount);
            // The bucket computed earlier belongs to the old bucket count.
            bucket = hash % BucketCount;
        }
    }
    node->Next = Buckets[bucket];
    Buckets[bucket] = node;
    ++Count;
    return node;
}

void COLvoidLookup::rehash(uint32_t newCount) {
    COLlookupNode** newBuckets = new (std::nothrow) COLlookupNode* [newCount] {};
    if (!newBuckets) {
        // Longer chains, but a correct list: growing is only an optimisation.
        return;
    }
    // Pushing each node onto the front of a list reverses the walking order; pushing them from
    // that list onto the fronts of the new buckets reverses it again, so each new bucket keeps
    // the order its nodes had in the walk.
    COLlookupNode* reversed = nullptr;
    for (uint32_t b = 0; b < BucketCount; ++b) {
        while (COLlookupNode* node = Buckets[b]) {
            Buckets[b] = node->Next;
            node->Next = reversed;
            reversed = node;
        }
    }
    // Every node now hangs on the reversed list, so the old array no longer refers to any.
    delete[] Buckets;
    Buckets = newBuckets;
    // Must be set before the loop below, because bucketOf divides by it.
    BucketCount = newCount;
    while (COLlookupNode* node = reversed) {
        reversed = node->Next;
        const uint32_t b = bucketOf(node);
        node->Next = Buckets[b];
        Buckets[b] = node;
    }
}

COLlookupNode* COLvoidLookup::findItem(uint32_t hash, const void* key) const {
    for (COLlookupNode* current = Buckets[hash % BucketCount]; current; current = current->Next) {
        if (isEqual(key, current)) {
            return current;
        }
    }
    return nullptr;
}

bool COLvoidLookup::removeItem(uint32_t hash, const void* key) {
    COLlookupNode* node = findItem(hash, key);
    if (!node) {
        return false;
    }
    remove(node);
    return true;
}

void COLvoidLookup::remove(COLlookupNode* Place) {
    COL_PRECONDITION(Place != 0);
    // Finding the chain relies on nodeHash returning the same hash that was passed to addItem.
    COLlookupNode** head = &Buckets[bucketOf(Place)];
    if (*head == Place) {
        *head = Place->Next;
    } else {
        COLlookupNode* Current = predecessor(*head, Place);
        Current->Next = Place->Next;
    }
    // Deleted only after unlinking, which still reads the node's Next.
    deleteNode(Place);
    --Count;
}

// The node must not be the head itself: the walk compares successors only and would run into the
// failed precondition. Both callers test the head first.
COLlookupNode* COLvoidLookup::predecessor(COLlookupNode* head, const COLlookupNode* node) {
    // An empty chain cannot hold the node either.
    COL_PRECONDITION_TEXT(head != 0, "Current->Next != 0");
    COLlookupNode* Current = head;
    while (Current->Next != node) {
        COL_PRECONDITION(Current->Next != 0);
        Current = Current->Next;
    }
    return Current;
}

COLlookupNode* COLvoidLookup::first() const {
    for (uint32_t b = 0; b < BucketCount; ++b) {
        if (Buckets[b]) {
            return Buckets[b];
        }
    }
    return nullptr;
}

COLlookupNode* COLvoidLookup::last() const {
    // Compares before decrementing, so the unsigned index visits BucketCount - 1 down to 0 and
    // stops without wrapping into the body.
    for (uint32_t b = BucketCount; b-- > 0;) {
        if (COLlookupNode* node = Buckets[b]) {
            while (node->Next) {
                node = node->Next;
            }
            return node;
        }
    }
    return nullptr;
}

COLlookupNode* COLvoidLookup::next(const COLlookupNode* node) const {
    if (!node) {
        return first();
    }
    if (node->Next) {
        return node->Next;
    }
    // The node is the tail of its chain, so the walk goes on with the next non-empty bucket.
    for (uint32_t b = bucketOf(node) + 1; b < BucketCount; ++b) {
        if (Buckets[b]) {
            return Buckets[b];
        }
    }
    return nullptr;
}

COLlookupNode* COLvoidLookup::previous(const COLlookupNode* node) const {
    if (!node) {
        return last();
    }
    const uint32_t bucket = bucketOf(node);
    // Inside a chain the predecessor takes a walk from the head, so stepping back costs more than
    // next.
    if (Buckets[bucket] != node) {
        return predecessor(Buckets[bucket], node);
    }
    for (uint32_t b = bucket; b-- > 0;) {
        if (COLlookupNode* tail = Buckets[b]) {
            while (tail->Next) {
                tail = tail->Next;
            }
            return tail;
        }
    }
    return nullptr;
}

void COLvoidLookup::deleteAllNodes() {
    for (uint32_t b = 0; b < BucketCount; ++b) {
        while (COLlookupNode* node = Buckets[b]) {
            // Advances the head first, because the node's Next is gone once it is deleted.
            Buckets[b] = node->Next;
            deleteNode(node);
        }
    }
    Count = 0;
}

void COLvoidLookup::clear() {
    deleteAllNodes();
    if (BucketCount != 1) {
        // Allocated before the old array is released; if that fails, the larger array stays in use
        // with all its buckets empty.
        COLlookupNode** single = new (std::nothrow) COLlookupNode* [1] {};
        if (single) {
            delete[] Buckets;
            Buckets = single;
            BucketCount = 1;
        }
    }
}
