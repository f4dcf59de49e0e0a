// DOMelement.h - an element of the document object model: a tag name, attributes and children.
//
// Written as "<", the name, a blank and each attribute, ">", each child, "</", the name and
// ">": an element without content comes back as a start tag and an end tag. Attributes are kept
// in their order; several may carry one name (addAttribute does not look), and the lookups by
// name take the first.
#pragma once

#include "DOMcharacters.h"
#include "DOMnode.h"

#include <memory>
#include <vector>

class DOMattribute;

class DOMelement : public DOMnode {
public:
    /// An element whose name is a copy of the text.
    DOMelement(DOMnode* parent, DOMdocument* ownerDocument, const COLstring& name);
    /// An element whose name is length bytes at name, which must outlive it (the builder's form).
    DOMelement(DOMnode* parent, DOMdocument* ownerDocument, const char* name, uint32_t length);
    ~DOMelement() override;

    /// The value of the first attribute of that name; empty when there is none.
    COLstring getAttribute(const COLstring& name) const;
    /// The first attribute of that name, or null.
    DOMattribute* getAttributeNode(const COLstring& name) const;
    /// Destroys the first attribute of that name; nothing when there is none.
    void removeAttribute(const COLstring& name);
    /// Appends an attribute holding copies of name and value; returns it.
    DOMattribute* addAttribute(const COLstring& name, const COLstring& value);
    /// Appends an attribute that refers to the given bytes, which must outlive it (the
    /// builder's form); returns it.
    DOMattribute* addAttribute(const char* name, uint32_t nameLength, const char* value,
                               uint32_t valueLength);
    /// Takes the attribute and appends it; returns it. Failed precondition for null.
    DOMattribute* appendAttribute(std::unique_ptr<DOMattribute> attribute);
    /// The index of the first attribute of that name; countOfAttribute() when there is none.
    uint32_t attributeIndex(const COLstring& name) const;

    DOMattribute* attribute(uint32_t index) const override;
    uint32_t countOfAttribute() const override;
    bool hasAttributes() const override;

    /// The tag name.
    COLstring nodeName() const override;
    const char* nodeNameCharacters(uint32_t& length) const override;
    /// ElementNode (4).
    uint32_t nodeType() const override;
    void write(COLostream& stream) const override;
    /// Adds this element when its name is name, then searches the children.
    void collectElementsByTagName(const COLstring& name, DOMelementList& list) override;

private:
    DOMcharacters Name;
    std::vector<std::unique_ptr<DOMattribute>> Attributes;
};
