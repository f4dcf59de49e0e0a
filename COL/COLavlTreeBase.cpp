// COLavlTreeBase.cpp - the untyped core of the sorted lists: a height-balanced binary search tree.
#include "COLavlTreeBase.h"

#include "COLerror.h"

namespace {

// The rotations relink the nodes and their parents; link is the parent's child pointer (or
// the root) that points at the subtree.
void rotateLeft(COLavlTreeNode*& link) {
    // The node must have a right child, which becomes the top of the subtree. That child's old
    // left subtree lies between the two in key order, so it becomes the node's right subtree.
    // Balances are left alone; the callers set them.
    COLavlTreeNode* node = link;
    COLavlTreeNode* right = node->right;
    node->right = right->left;
    if (right->left) {
        right->left->parent = node;
    }
    right->left = node;
    right->parent = node->parent;
    node->parent = right;
    link = right;
}

// Mirror image of rotateLeft: the node must have a left child, whose old right subtree moves under
// the node.
void rotateRight(COLavlTreeNode*& link) {
    COLavlTreeNode* node = link;
    COLavlTreeNode* left = node->left;
    node->left = left->right;
    if (left->right) {
        left->right->parent = node;
    }
    left->right = node;
    left->parent = node->parent;
    node->parent = left;
    link = left;
}

// The left subtree grew by one level; returns whether the whole subtree grew.
bool grewLeft(COLavlTreeNode*& link) {
    COLavlTreeNode* node = link;
    switch (node->balance) {
    // The right side was taller by one, so the two sides are now level and the height is
    // unchanged; ancestors need no adjustment.
    case 1:
        node->balance = 0;
        return false;
    case 0:
        node->balance = -1;
        return true;
    default:
        break;
    }
    // The balance was already -1, so the left side is now two levels taller and has to be rotated.
    // The left child cannot be level here, because a subtree that has just grown leans to one side
    // unless it is a single new node.
    COLavlTreeNode* left = node->left;
    if (left->balance == -1) {
        rotateRight(link);
        node->balance = 0;
        left->balance = 0;
    } else {
        // The left child leans right, so one rotation would only move the excess across. Its right
        // child, the pivot, is brought to the top in two rotations.
        COLavlTreeNode* pivot = left->right;
        rotateLeft(node->left);
        rotateRight(link);
        // The pivot's subtrees are split between the two nodes. If the pivot leaned left, with
        // subtrees of heights h and h-1, the left child gets h and stays level, while the node
        // gets h-1 beside its right subtree of h and ends at +1.
        node->balance = pivot->balance == -1 ? 1 : 0;
        left->balance = pivot->balance == 1 ? -1 : 0;
        pivot->balance = 0;
    }
    // Either rotation brings the subtree back to its height before the insertion, so one insertion
    // rebalances at most once.
    return false;
}

// Mirror of grewLeft for a right subtree that grew by one level, with the same meaning of the
// result.
bool grewRight(COLavlTreeNode*& link) {
    COLavlTreeNode* node = link;
    switch (node->balance) {
    case -1:
        node->balance = 0;
        return false;
    case 0:
        node->balance = 1;
        return true;
    default:
        break;
    }
    COLavlTreeNode* right = node->right;
    if (right->balance == 1) {
        rotateLeft(link);
        node->balance = 0;
        right->balance = 0;
    } else {
        COLavlTreeNode* pivot = right->left;
        rotateRight(node->right);
        rotateLeft(link);
        node->balance = pivot->balance == 1 ? -1 : 0;
        right->balance = pivot->balance == -1 ? 1 : 0;
        pivot->balance = 0;
    }
    return false;
}

// The left subtree lost one level; returns whether the whole subtree shrank.
bool shrankLeft(COLavlTreeNode*& link) {
    COLavlTreeNode* node = link;
    switch (node->balance) {
    // The left side was the taller one, so its loss lowers the whole subtree and the ancestors
    // must be adjusted too.
    case -1:
        node->balance = 0;
        return true;
    case 0:
        // The right side still holds the old height, so the loss ends here.
        node->balance = 1;
        return false;
    default:
        break;
    }
    COLavlTreeNode* right = node->right;
    // With a level right child one rotation is enough, but the height stays the same. If the left
    // side is now h and both of the right child's subtrees are h+1, the node ends with h and h+1
    // (+1) and the new top with h+2 and h+1 (-1).
    if (right->balance == 0) {
        rotateLeft(link);
        node->balance = 1;
        right->balance = -1;
        return false;
    }
    if (right->balance == 1) {
        rotateLeft(link);
        node->balance = 0;
        right->balance = 0;
        return true;
    }
    // The right child leans left, so its left child is brought to the top as in grewRight. The
    // subtree ends one level lower, which the caller has to pass upwards.
    COLavlTreeNode* pivot = right->left;
    rotateRight(node->right);
    rotateLeft(link);
    node->balance = pivot->balance == 1 ? -1 : 0;
    right->balance = pivot->balance == -1 ? 1 : 0;
    pivot->balance = 0;
    return true;
}

// Mirror of shrankLeft for a right subtree that lost one level.
bool shrankRight(COLavlTreeNode*& link) {
    COLavlTreeNode* node = link;
    switch (node->balance) {
    case 1:
        node->balance = 0;
        return true;
    case 0:
        node->balance = -1;
        return false;
    default:
        break;
    }
    COLavlTreeNode* left = node->left;
    if (left->balance == 0) {
        rotateRight(link);
        node->balance = -1;
        left->balance = 1;
        return false;
    }
    if (left->balance == -1) {
        rotateRight(link);
        node->balance = 0;
        left->balance = 0;
        return true;
    }
    COLavlTreeNode* pivot = left->right;
    rotateLeft(node->left);
    rotateRight(link);
    node->balance = pivot->balance == -1 ? 1 : 0;
    left->balance = pivot->balance == 1 ? -1 : 0;
    pivot->balance = 0;
    return true;
}

} // namespace

// What removeAt looks for: a key, or one given node reached along its recorded path.
struct COLavlTreeBase::RemoveContext {
    // Deeper than any tree whose count fits in 32 bits.
    static const int MaxDepth = 48;

    // Used only while target_node is null.
    const void* key = nullptr;
    COLavlTreeNode* target_node = nullptr;
    // The given node's ancestors below the root, the deepest first; the descent uses them from
    // the end.
    COLavlTreeNode* path[MaxDepth];
    // Number of path entries still to be followed: remove counts it up while recording, removeAt
    // counts it down, and 0 means the current node must be the target.
    int depth = 0;
    // Set by removeAt once the node is unlinked; the caller deletes it after the rebalancing is
    // done.
    COLavlTreeNode* removed = nullptr;
};

// Deletes children before their parents without recursion or a stack, using the parent links to
// climb back. For a root 2 with children 1 and 3 the order is 1, 3, 2. No rebalancing is done, so
// balances are meaningless until the tree is empty.
void COLavlTreeBase::clear() {
    COLavlTreeNode* node = pRoot;
    while (node) {
        if (node->left) {
            node = node->left;
        } else if (node->right) {
            node = node->right;
        } else {
            COLavlTreeNode* parent = node->parent;
            // Clearing the parent's pointer marks that side as done; otherwise the walk would go
            // down into the deleted node again.
            if (parent) {
                (parent->left == node ? parent->left : parent->right) = nullptr;
            }
            deleteItem(node);
            node = parent;
        }
    }
    pRoot = nullptr;
    Count = 0;
}

COLavlTreeNode* COLavlTreeBase::first() const {
    COLavlTreeNode* node = pRoot;
    while (node && node->left) {
        node = node->left;
    }
    return node;
}

COLavlTreeNode* COLavlTreeBase::last() const {
    COLavlTreeNode* node = pRoot;
    while (node && node->right) {
        node = node->right;
    }
    return node;
}

COLavlTreeNode* COLavlTreeBase::next(const COLavlTreeNode* node) const {
    if (!node) {
        return first();
    }
    if (node->right) {
        COLavlTreeNode* child = node->right;
        while (child->left) {
            child = child->left;
        }
        return child;
    }
    // Without a right subtree, the next node is the first ancestor reached from its left side.
    // From the last node the climb ends at the root, whose null parent is the result.
    while (node->parent && node->parent->right == node) {
        node = node->parent;
    }
    return node->parent;
}

COLavlTreeNode* COLavlTreeBase::previous(const COLavlTreeNode* node) const {
    if (!node) {
        return last();
    }
    if (node->left) {
        COLavlTreeNode* child = node->left;
        while (child->right) {
            child = child->right;
        }
        return child;
    }
    while (node->parent && node->parent->left == node) {
        node = node->parent;
    }
    return node->parent;
}

COLavlTreeNode* COLavlTreeBase::addItem(const void* key, COLavlTreeNode* node) {
    return insert(key, node, false);
}

COLavlTreeNode* COLavlTreeBase::addUniqueItem(const void* key, COLavlTreeNode* node) {
    return insert(key, node, true);
}

// Takes over the node whatever the outcome: it is linked, or deleted on a refusal or an exception
// from compare.
COLavlTreeNode* COLavlTreeBase::insert(const void* key, COLavlTreeNode* node, bool unique) {
    bool grew = false;
    bool inserted;
    try {
        inserted = insertAt(pRoot, nullptr, key, node, unique, grew);
    } catch (...) {
        // compare runs only on the way down, before anything is linked.
        deleteItem(node);
        throw;
    }
    if (!inserted) {
        deleteItem(node);
        return nullptr;
    }
    ++Count;
    return node;
}

// Goes down recursively and rebalances on the way back. The link is a reference to the parent's
// pointer, so the new leaf and later rotations are written straight into the tree. The grew flag
// tells each level whether its child became taller.
bool COLavlTreeBase::insertAt(COLavlTreeNode*& link, COLavlTreeNode* parent, const void* key,
                              COLavlTreeNode* node, bool unique, bool& grew) {
    COLavlTreeNode* top = link;
    if (!top) {
        node->parent = parent;
        node->left = nullptr;
        node->right = nullptr;
        node->balance = 0;
        link = node;
        grew = true;
        return true;
    }
    const int result = compare(key, top);
    // Refused before anything is linked, and each level above returns at once, so no balance
    // changes.
    if (result == 0 && unique) {
        return false;
    }
    if (result < 0) {
        if (!insertAt(top->left, top, key, node, unique, grew)) {
            return false;
        }
        if (grew) {
            grew = grewLeft(link);
        }
    } else {
        // Equal keys go right, after those added before them.
        if (!insertAt(top->right, top, key, node, unique, grew)) {
            return false;
        }
        if (grew) {
            grew = grewRight(link);
        }
    }
    return true;
}

COLavlTreeNode* COLavlTreeBase::findItem(const void* key) const {
    COLavlTreeNode* node = pRoot;
    while (node) {
        const int result = compare(key, node);
        if (result == 0) {
            return node;
        }
        node = result < 0 ? node->left : node->right;
    }
    return nullptr;
}

// The search ends beside the place where the key would be inserted. With 10, 20 and 30 and 20 at
// the root, 15 ends at 10 and gives its successor 20, while 35 ends at 30, which has no successor
// and is itself returned.
COLavlTreeNode* COLavlTreeBase::findNearestItem(const void* key) const {
    COLavlTreeNode* node = pRoot;
    while (node) {
        const int result = compare(key, node);
        if (result == 0) {
            return node;
        }
        if (result < 0) {
            if (!node->left) {
                return node;
            }
            node = node->left;
        } else {
            if (!node->right) {
                COLavlTreeNode* successor = next(node);
                return successor ? successor : node;
            }
            node = node->right;
        }
    }
    return nullptr;
}

COLavlTreeNode* COLavlTreeBase::findBelowItem(const void* key) const {
    COLavlTreeNode* node = pRoot;
    while (node) {
        // An equal key also goes left, so the search passes in front of all duplicates. With 10,
        // 20 and 30, searching for 20 gives 10.
        if (compare(key, node) <= 0) {
            if (!node->left) {
                return previous(node);
            }
            node = node->left;
        } else {
            if (!node->right) {
                return node;
            }
            node = node->right;
        }
    }
    return nullptr;
}

COLavlTreeNode* COLavlTreeBase::findAboveItem(const void* key) const {
    COLavlTreeNode* node = pRoot;
    while (node) {
        // Equal keys go right here, so the search ends behind all duplicates; searching for 20
        // among 10, 20 and 30 gives 30.
        if (compare(key, node) < 0) {
            if (!node->left) {
                return node;
            }
            node = node->left;
        } else {
            if (!node->right) {
                return next(node);
            }
            node = node->right;
        }
    }
    return nullptr;
}

// compare runs only on the way down, so an exception from it, or a missing key, leaves the tree as
// it was.
bool COLavlTreeBase::removeItem(const void* key) {
    RemoveContext context;
    context.key = key;
    bool shrank = false;
    if (!removeAt(pRoot, context, shrank)) {
        return false;
    }
    deleteItem(context.removed);
    --Count;
    return true;
}

// compare cannot tell equal keys apart, and rotations may leave them on either side of each other,
// so the way to the node is recorded through the parent links. For a node 6 under 4 under the root
// 8, path holds 6, 4 and depth is 2; removeAt then takes 4 first.
void COLavlTreeBase::remove(COLavlTreeNode* Place) {
    COL_PRECONDITION(Place != 0);
    RemoveContext context;
    context.target_node = Place;
    for (COLavlTreeNode* node = Place; node->parent; node = node->parent) {
        COL_POSTCONDITION_TEXT(context.depth < RemoveContext::MaxDepth, "CurrNode == Context.target_node");
        context.path[context.depth++] = node;
    }
    bool shrank = false;
    const bool found = removeAt(pRoot, context, shrank);
    // Only an empty tree gets here without finding it.
    COL_POSTCONDITION_TEXT(found, "CurrNode == Context.target_node");
    deleteItem(context.removed);
    --Count;
}

// Finds the node on the way down, unlinks it, and rebalances on the way back while shrank stays
// true. Returns false only when the search runs into an empty link.
bool COLavlTreeBase::removeAt(COLavlTreeNode*& link, RemoveContext& context, bool& shrank) {
    COLavlTreeNode* CurrNode = link;
    if (!CurrNode) {
        return false;
    }
    int direction;
    if (context.target_node) {
        // Follow the recorded path; the tree is not touched until the given node is reached, so a
        // node from elsewhere fails before anything changes.
        if (context.depth == 0) {
            COL_POSTCONDITION_TEXT(CurrNode == context.target_node, "CurrNode == Context.target_node");
            direction = 0;
        } else {
            COLavlTreeNode* step = context.path[--context.depth];
            COL_POSTCONDITION_TEXT(step == CurrNode->left || step == CurrNode->right,
                                   "CurrNode == Context.target_node");
            direction = step == CurrNode->left ? -1 : 1;
        }
    } else {
        direction = compare(context.key, CurrNode);
    }
    if (direction < 0) {
        if (!removeAt(CurrNode->left, context, shrank)) {
            return false;
        }
        if (shrank) {
            shrank = shrankLeft(link);
        }
        return true;
    }
    if (direction > 0) {
        if (!removeAt(CurrNode->right, context, shrank)) {
            return false;
        }
        if (shrank) {
            shrank = shrankRight(link);
        }
        return true;
    }
    // With no right child, the left child, or null for a leaf, moves up into the node's place.
    if (!CurrNode->right) {
        link = CurrNode->left;
        if (link) {
            link->parent = CurrNode->parent;
        }
        shrank = true;
    } else if (!CurrNode->left) {
        link = CurrNode->right;
        link->parent = CurrNode->parent;
        shrank = true;
    } else {
        // The in-order predecessor takes the node's place, links and balance.
        COLavlTreeNode* replacement = nullptr;
        bool leftShrank = false;
        // The predecessor is detached first, which may rotate or empty the left subtree.
        // CurrNode->left is therefore read only afterwards.
        detachRightmost(CurrNode->left, replacement, leftShrank);
        replacement->parent = CurrNode->parent;
        replacement->left = CurrNode->left;
        replacement->right = CurrNode->right;
        replacement->balance = CurrNode->balance;
        // Null when the predecessor was the only node on the left.
        if (replacement->left) {
            replacement->left->parent = replacement;
        }
        replacement->right->parent = replacement;
        link = replacement;
        // The copied balance still describes the left subtree before its loss, so shrankLeft
        // corrects it. The link must already point at the replacement, because shrankLeft starts
        // from there.
        shrank = leftShrank ? shrankLeft(link) : false;
    }
    context.removed = CurrNode;
    return true;
}

// Unlinks the greatest node of a non-empty subtree and rebalances each level above it on the way
// back. That node has no right child, so its left child, if there is one, takes its place.
void COLavlTreeBase::detachRightmost(COLavlTreeNode*& link, COLavlTreeNode*& detached, bool& shrank) {
    COLavlTreeNode* node = link;
    if (node->right) {
        detachRightmost(node->right, detached, shrank);
        if (shrank) {
            shrank = shrankRight(link);
        }
        return;
    }
    detached = node;
    link = node->left;
    if (link) {
        link->parent = node->parent;
    }
    shrank = true;
}
