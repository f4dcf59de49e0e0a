// DOMnode.cpp - a node of the document object model.
#include "DOMnode.h"

#include "COLerror.h"
#include "DOMelementList.h"

#include <vector>

// Holds a node's links and implements the tree operations on them. Ownership runs downwards
// through the unique pointers in Children, while Parent and OwnerDocument are plain pointers that
// free nothing. Nodes enter the list through insertChild or replaceChild, which both reject null
// and call adopt first, so each entry is set and points back at its holder. Sibling lookups go up
// to the parent and search its list. Searching and writing walk the children in list order.
class DOMnodePrivate {
public:
    DOMnodePrivate(DOMnode* parent, DOMdocument* ownerDocument)
        : Parent(parent), OwnerDocument(ownerDocument) {}

    /// The position of the node among the children; the count when it is not one.
    uint32_t indexOf(const DOMnode* node) const {
        // A linear search by address. No entry is null, so a null node gives the count, and that
        // is how appendChild gets its node put at the end.
        uint32_t index = 0;
        while (index < Children.size() && Children[index].get() != node) {
            ++index;
        }
        return index;
    }
    uint32_t count() const { return static_cast<uint32_t>(Children.size()); }

    /// Makes owner the node's parent. A node cannot hold itself or one of its ancestors: the
    /// tree would own itself and never be destroyed.
    static void adopt(DOMnode* owner, DOMnode& node) {
        // The walk starts at owner itself, so adding a node to itself is refused as well as adding
        // a grandparent to its grandchild.
        for (const DOMnode* ancestor = owner; ancestor != nullptr; ancestor = ancestor->parentNode()) {
            COL_PRECONDITION(ancestor != &node);
        }
        // Only the parent changes; the node keeps the owner document it was made with.
        node.pMember->Parent = owner;
    }

    DOMnode* Parent;
    DOMdocument* OwnerDocument;
    std::vector<std::unique_ptr<DOMnode>> Children;
};

DOMnode::DOMnode(DOMnode* parent, DOMdocument* ownerDocument)
    : pMember(new DOMnodePrivate(parent, ownerDocument)) {}

DOMnode::~DOMnode() = default;

DOMnode* DOMnode::parentNode() const { return pMember->Parent; }

DOMdocument* DOMnode::ownerDocument() const { return pMember->OwnerDocument; }

DOMnode* DOMnode::nextSibling() const {
    // Each step searches the parent's list from the start, so a loop over many siblings is cheaper
    // by index.
    return pMember->Parent != nullptr ? pMember->Parent->childAfter(this) : nullptr;
}

DOMnode* DOMnode::previousSibling() const {
    return pMember->Parent != nullptr ? pMember->Parent->childBefore(this) : nullptr;
}

DOMnode* DOMnode::appendChild(std::unique_ptr<DOMnode> node) { return insertChild(nullptr, std::move(node)); }

DOMnode* DOMnode::insertChild(const DOMnode* reference, std::unique_ptr<DOMnode> node) {
    COL_PRECONDITION(node != nullptr);
    auto& children = pMember->Children;
    // The position is found and the node checked before the list changes, so a refused node leaves
    // the children as they were.
    const uint32_t index = pMember->indexOf(reference);
    // The sibling operations ask the parent, so a node that moves here must know it.
    DOMnodePrivate::adopt(this, *node);
    return children.insert(children.begin() + index, std::move(node))->get();
}

void DOMnode::removeChild(const DOMnode* node) {
    const uint32_t index = pMember->indexOf(node);
    if (index < pMember->count()) {
        // Destroys the node with its subtree; pointers to anything in it, such as those in a
        // DOMelementList, dangle from here on.
        pMember->Children.erase(pMember->Children.begin() + index);
    }
}

DOMnode* DOMnode::replaceChild(std::unique_ptr<DOMnode> newNode, const DOMnode* oldNode) {
    COL_PRECONDITION(newNode != nullptr);
    const uint32_t index = pMember->indexOf(oldNode);
    if (index == pMember->count()) {
        return appendChild(std::move(newNode));
    }
    DOMnodePrivate::adopt(this, *newNode);
    // The assignment destroys the old node and its subtree, and the other children keep their
    // indexes.
    pMember->Children[index] = std::move(newNode);
    return pMember->Children[index].get();
}

DOMnode* DOMnode::childAfter(const DOMnode* node) const {
    const uint32_t index = pMember->indexOf(node);
    // With three children, the last one gives 3 < 3 and a stranger, found at 3, gives 4 < 3, so
    // both return null.
    return index + 1 < pMember->count() ? pMember->Children[index + 1].get() : nullptr;
}

DOMnode* DOMnode::childBefore(const DOMnode* node) const {
    const uint32_t index = pMember->indexOf(node);
    // The second test keeps out a stranger: its index is the count, and one less would wrongly
    // name the last child.
    return index != 0 && index < pMember->count() ? pMember->Children[index - 1].get() : nullptr;
}

DOMnode* DOMnode::child(uint32_t index) const {
    if (index >= pMember->count()) {
        COLstring text;
        COLostream stream(text);
        stream << "DOMnode child index [" << index << "] out of bounds for node " << nodeName() << ".";
        throw COLerror(text, __LINE__, __FILE__, COL_ERROR_GENERAL);
    }
    return pMember->Children[index].get();
}

uint32_t DOMnode::countOfChild() const { return pMember->count(); }

bool DOMnode::hasChildNodes() const { return countOfChild() > 0; }

DOMattribute* DOMnode::attribute(uint32_t) const { return nullptr; }

uint32_t DOMnode::countOfAttribute() const { return 0; }

bool DOMnode::hasAttributes() const { return false; }

COLstring DOMnode::nodeValue() const { return COLstring(); }

const char* DOMnode::nodeValueCharacters(uint32_t& length) const {
    length = 0;
    return nullptr;
}

void DOMnode::setNodeValue(const COLstring&) {}

void DOMnode::setNodeValue(const char*, uint32_t) {}

void DOMnode::collectElementsByTagName(const COLstring& name, DOMelementList& list) {
    // This base version adds nothing for the node itself; an element overrides it to add itself
    // before its children.
    for (const auto& node : pMember->Children) {
        node->collectElementsByTagName(name, list);
    }
}

DOMelementList DOMnode::getElementsByTagName(const COLstring& name) {
    // The list is a snapshot: elements added to the tree later do not appear in it.
    DOMelementList list;
    collectElementsByTagName(name, list);
    return list;
}

void DOMnode::writeBytes(COLostream& stream, const char* data, uint32_t length) {
    // An empty value may come with a null pointer, which is not handed to the sink.
    if (length != 0) {
        stream.sink()->write(data, length);
    }
}

void DOMnode::writeChildren(COLostream& stream) const {
    for (const auto& node : pMember->Children) {
        node->write(stream);
    }
}

COLostream& operator<<(COLostream& stream, const DOMnode& node) {
    node.write(stream);
    return stream;
}
