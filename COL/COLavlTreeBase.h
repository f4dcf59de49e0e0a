// COLavlTreeBase.h - the untyped core of the sorted lists: a height-balanced binary search tree.
//
// The tree links nodes that the typed list makes (a COLavlTreeNode with the key and value behind
// it) and orders them with the typed list's compare. Equal keys are allowed and stay in the order
// in which they were added. Nodes are relinked, never copied, so a node's address stays valid
// while it is in the tree. The tree owns its nodes: every node that leaves it, a refused one
// included, is handed to deleteItem.
#pragma once

#include <cstdint>

/// The links of one node of the tree; the typed list's node derives from it.
struct COLavlTreeNode {
    COLavlTreeNode() = default;
    COLavlTreeNode(const COLavlTreeNode&) = default;
    COLavlTreeNode& operator=(const COLavlTreeNode&) = default;

    /// Null for the root.
    COLavlTreeNode* parent = nullptr;
    /// The subtree of smaller keys.
    COLavlTreeNode* left = nullptr;
    /// The subtree of greater keys, and of equal keys added later.
    COLavlTreeNode* right = nullptr;
    /// Height of the right subtree minus height of the left: -1, 0 or +1.
    int32_t balance = 0;
};

class COLavlTreeBase {
public:
    COLavlTreeBase() = default;
    /// Leaves the nodes alone: the typed list's destructor calls clear first.
    virtual ~COLavlTreeBase() = default;
    COLavlTreeBase(const COLavlTreeBase&) = delete;
    COLavlTreeBase& operator=(const COLavlTreeBase&) = delete;

    /// Deletes every node.
    void clear();
    /// The number of nodes.
    uint32_t size() const { return Count; }
    /// The node with the smallest key, or null when empty.
    COLavlTreeNode* first() const;
    /// The node with the greatest key, or null when empty.
    COLavlTreeNode* last() const;
    /// The in-order neighbours, or null at the end; next(null) is first(), previous(null) last().
    COLavlTreeNode* next(const COLavlTreeNode* node) const;
    COLavlTreeNode* previous(const COLavlTreeNode* node) const;
    /// Takes exactly this node out of the tree (even among equal keys) and deletes it. Failed
    /// precondition "Place != 0" for null; failed postcondition "CurrNode == Context.target_node"
    /// for a node that is not in this tree, which is then left unchanged.
    void remove(COLavlTreeNode* Place);

protected:
    /// Destroys and frees one node.
    virtual void deleteItem(COLavlTreeNode* node) = 0;
    /// Negative, 0 or positive as the key (the typed list's key, by address) is below, equal to or
    /// above the node's key.
    virtual int compare(const void* key, const COLavlTreeNode* node) const = 0;

    /// Inserts the node after any nodes with an equal key; returns it. When compare throws, the
    /// node is deleted and the error passed on.
    COLavlTreeNode* addItem(const void* key, COLavlTreeNode* node);
    /// Inserts the node unless a node with an equal key exists; then deletes the new node and
    /// returns null.
    COLavlTreeNode* addUniqueItem(const void* key, COLavlTreeNode* node);
    /// A node with an equal key (the one nearest to the root), or null.
    COLavlTreeNode* findItem(const void* key) const;
    /// A node with an equal key; else the node with the smallest key above it; else the last
    /// node. Null only when the tree is empty.
    COLavlTreeNode* findNearestItem(const void* key) const;
    /// The node with the greatest key strictly below the key, or null.
    COLavlTreeNode* findBelowItem(const void* key) const;
    /// The node with the smallest key strictly above the key, or null.
    COLavlTreeNode* findAboveItem(const void* key) const;
    /// Removes and deletes one node with an equal key (the one nearest to the root); returns
    /// whether there was one.
    bool removeItem(const void* key);

    /// The root, for checks of the tree's shape.
    COLavlTreeNode* root() const { return pRoot; }

private:
    struct RemoveContext;

    COLavlTreeNode* insert(const void* key, COLavlTreeNode* node, bool unique);
    bool insertAt(COLavlTreeNode*& link, COLavlTreeNode* parent, const void* key, COLavlTreeNode* node,
                  bool unique, bool& grew);
    bool removeAt(COLavlTreeNode*& link, RemoveContext& context, bool& shrank);
    static void detachRightmost(COLavlTreeNode*& link, COLavlTreeNode*& detached, bool& shrank);

    COLavlTreeNode* pRoot = nullptr;
    uint32_t Count = 0;
};
