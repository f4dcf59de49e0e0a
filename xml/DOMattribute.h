// DOMattribute.h - an attribute of an element: a name and a value.
//
// An attribute has an owner document but no parent: it hangs off its element, not among the
// children. Its name and value each refer to bytes held elsewhere (the parsed document's texts)
// or to a string of its own. Written as the name, "=\"", the value escaped as DOMescapingFilter.h
// says for attributes, and "\"".
#pragma once

#include "DOMcharacters.h"
#include "DOMnode.h"

class DOMattribute : public DOMnode {
public:
    /// An attribute whose name is length bytes at name, which must outlive it; empty value.
    DOMattribute(DOMdocument* ownerDocument, const char* name, uint32_t length);
    /// An attribute whose name is a copy of the text; empty value.
    DOMattribute(DOMdocument* ownerDocument, const COLstring& name);
    ~DOMattribute() override;

    /// Whether the attribute's name is name, byte for byte.
    bool hasName(const COLstring& name) const { return Name.equals(name); }

    COLstring nodeValue() const override;
    const char* nodeValueCharacters(uint32_t& length) const override;
    /// Keeps a copy of the value.
    void setNodeValue(const COLstring& value) override;
    /// Refers to length bytes at data, which must outlive the attribute.
    void setNodeValue(const char* data, uint32_t length) override;

    COLstring nodeName() const override;
    const char* nodeNameCharacters(uint32_t& length) const override;
    /// AttributeNode (0).
    uint32_t nodeType() const override;
    void write(COLostream& stream) const override;

private:
    DOMcharacters Name;
    DOMcharacters Value;
};
