// DOMattribute.cpp - an attribute of an element: a name and a value.
#include "DOMattribute.h"

#include "DOMescapingFilter.h"

// Answers the node interface from two DOMcharacters, one for the name and one for the value, which
// decide whether the bytes are borrowed or owned. The name is fixed by the constructor, while the
// value starts empty and either setNodeValue replaces it.
DOMattribute::DOMattribute(DOMdocument* ownerDocument, const char* name, uint32_t length)
    : DOMnode(nullptr, ownerDocument), Name(name, length) {}

DOMattribute::DOMattribute(DOMdocument* ownerDocument, const COLstring& name)
    : DOMnode(nullptr, ownerDocument), Name(name) {}

DOMattribute::~DOMattribute() = default;

COLstring DOMattribute::nodeValue() const { return Value.toString(); }

const char* DOMattribute::nodeValueCharacters(uint32_t& length) const { return Value.data(length); }

void DOMattribute::setNodeValue(const COLstring& value) { Value.assign(value); }

// Drops a string kept by the other setNodeValue, so a pointer taken earlier from
// nodeValueCharacters must not be used afterwards.
void DOMattribute::setNodeValue(const char* data, uint32_t length) { Value.refer(data, length); }

COLstring DOMattribute::nodeName() const { return Name.toString(); }

const char* DOMattribute::nodeNameCharacters(uint32_t& length) const { return Name.data(length); }

uint32_t DOMattribute::nodeType() const { return AttributeNode; }

// An empty value still gets its quotes. The blank before the name comes from DOMelement::write.
void DOMattribute::write(COLostream& stream) const {
    uint32_t length = 0;
    const char* name = Name.data(length);
    writeBytes(stream, name, length);
    writeBytes(stream, "=\"", 2);
    const char* value = Value.data(length);
    DOMescapingFilter::writeValue(*stream.sink(), DOMescapingFilter::Attribute, value, length);
    writeBytes(stream, "\"", 1);
}
