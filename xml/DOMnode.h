// DOMnode.h - a node of the document object model: the base of documents, elements, attributes,
// texts, comments and CDATA sections.
//
// The document object model edits an XML file in place: DOMsink parses the file into a tree,
// the caller finds and changes nodes, and writes the tree back with operator<<.
//
//   DOMdocument document;
//   {
//       DOMsink sink(document, file.size());
//       ... pull the file through the sink (COLsource::writeAll), which flushes it ...
//   }
//   DOMelementList connectors = document.getElementsByTagName("Connector");
//   connectors[0]->getAttributeNode("port")->setNodeValue("8081");
//   out << document;
//
// A node owns its children and destroys them with itself; its parent and owner document are
// plain back links. Children are found by identity. The operations here are those every node
// answers; a node without children, attributes or a value answers as an empty one (no child,
// no attribute, an empty value that cannot be set). A tree belongs to one thread at a time.
#pragma once

#include "COLostream.h"
#include "COLstring.h"

#include <cstdint>
#include <memory>

class DOMattribute;
class DOMdocument;
class DOMelementList;
class DOMnodePrivate;

class DOMnode {
public:
    /// The nodeType of each kind.
    enum ENodeType : uint32_t {
        AttributeNode = 0,
        CdataSectionNode = 1,
        CommentNode = 2,
        DocumentNode = 3,
        ElementNode = 4,
        TextNode = 5,
    };

    /// Destroys the children.
    virtual ~DOMnode();

    DOMnode(const DOMnode&) = delete;
    DOMnode& operator=(const DOMnode&) = delete;

    /// The parent; null for the document, for attributes and for a node not yet in a tree.
    virtual DOMnode* parentNode() const;
    /// The owner document; null for the document itself.
    virtual DOMdocument* ownerDocument() const;

    // Children.

    /// The parent's child after or before this node; null for the last or first child and
    /// without a parent.
    virtual DOMnode* nextSibling() const;
    virtual DOMnode* previousSibling() const;
    /// Takes the node and adds it after the last child; this node becomes its parent. Returns
    /// the node.
    virtual DOMnode* appendChild(std::unique_ptr<DOMnode> node);
    /// Takes the node and puts it before the reference node when that is a child, otherwise
    /// after the last child. Returns the node.
    virtual DOMnode* insertChild(const DOMnode* reference, std::unique_ptr<DOMnode> node);
    /// Destroys the node when it is a child; otherwise does nothing.
    virtual void removeChild(const DOMnode* node);
    /// Destroys the old node and puts the new one in its place when the old one is a child;
    /// otherwise appends the new one. Returns the new node.
    virtual DOMnode* replaceChild(std::unique_ptr<DOMnode> newNode, const DOMnode* oldNode);
    /// The child after or before the given child; null when it is the last or first one, or not
    /// a child.
    virtual DOMnode* childAfter(const DOMnode* node) const;
    virtual DOMnode* childBefore(const DOMnode* node) const;
    /// The child at index. Fails with "DOMnode child index [<index>] out of bounds for node
    /// <nodeName>." (code 0x80000100) when index is not below countOfChild().
    virtual DOMnode* child(uint32_t index) const;
    virtual uint32_t countOfChild() const;
    virtual bool hasChildNodes() const;

    // Attributes: none here.

    /// The attribute at index; null out of range.
    virtual DOMattribute* attribute(uint32_t index) const;
    virtual uint32_t countOfAttribute() const;
    virtual bool hasAttributes() const;

    // Value and name.

    /// The value as a string; empty here.
    virtual COLstring nodeValue() const;
    /// The value's bytes and their count; null (and 0) here.
    virtual const char* nodeValueCharacters(uint32_t& length) const;
    /// Sets the value to a copy of the text. Does nothing here.
    virtual void setNodeValue(const COLstring& value);
    /// Makes the value refer to length bytes at data, which must outlive the node and stay
    /// where they are (the document builder's form). Does nothing here.
    virtual void setNodeValue(const char* data, uint32_t length);
    /// The tag or attribute name, or the fixed name of the kind ("#text" and so on).
    virtual COLstring nodeName() const = 0;
    /// The name's bytes and their count.
    virtual const char* nodeNameCharacters(uint32_t& length) const = 0;
    virtual uint32_t nodeType() const = 0;

    /// Writes the node and its subtree as XML text into the stream's sink, values escaped as
    /// DOMescapingFilter.h says. Fails, partway through, on a value that XML cannot carry.
    virtual void write(COLostream& stream) const = 0;

    // Searching.

    /// Adds every element named name in this subtree to list, in document order (each element
    /// before its descendants).
    virtual void collectElementsByTagName(const COLstring& name, DOMelementList& list);
    /// The elements collectElementsByTagName finds.
    virtual DOMelementList getElementsByTagName(const COLstring& name);

protected:
    /// A node with the given parent and owner document (either may be null).
    DOMnode(DOMnode* parent, DOMdocument* ownerDocument);

    /// Writes length bytes into the stream's sink as they are.
    static void writeBytes(COLostream& stream, const char* data, uint32_t length);
    /// Writes each child in order.
    void writeChildren(COLostream& stream) const;

private:
    friend class DOMnodePrivate;

    std::unique_ptr<DOMnodePrivate> pMember;
};

/// Writes the node with its write; returns the stream.
COLostream& operator<<(COLostream& stream, const DOMnode& node);
