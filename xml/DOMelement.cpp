// DOMelement.cpp - an element of the document object model: a tag name, attributes and children.
#include "DOMelement.h"

#include "COLerror.h"
#include "DOMattribute.h"
#include "DOMelementList.h"

// Keeps an element's tag name and its attributes in the order they were added, and writes both
// around the children that DOMnode manages. Lookups by name go through attributeIndex, whose
// result for an absent name is the attribute count; attribute turns that into null. Both
// addAttribute forms end in appendAttribute, which takes ownership.
DOMelement::DOMelement(DOMnode* parent, DOMdocument* ownerDocument, const COLstring& name)
    : DOMnode(parent, ownerDocument), Name(name) {}

DOMelement::DOMelement(DOMnode* parent, DOMdocument* ownerDocument, const char* name, uint32_t length)
    : DOMnode(parent, ownerDocument), Name(name, length) {}

DOMelement::~DOMelement() = default;

// A missing attribute and one with an empty value both give an empty string; getAttributeNode
// tells them apart.
COLstring DOMelement::getAttribute(const COLstring& name) const {
    const DOMattribute* node = getAttributeNode(name);
    return node != nullptr ? node->nodeValue() : COLstring();
}

DOMattribute* DOMelement::getAttributeNode(const COLstring& name) const {
    return attribute(attributeIndex(name));
}

// Destroys the attribute, so pointers to it become invalid, and the ones behind it move down by
// one index. An absent name changes nothing: its index equals the count, and erasing at the end
// position is not allowed.
void DOMelement::removeAttribute(const COLstring& name) {
    const uint32_t index = attributeIndex(name);
    if (index < countOfAttribute()) {
        Attributes.erase(Attributes.begin() + index);
    }
}

DOMattribute* DOMelement::addAttribute(const COLstring& name, const COLstring& value) {
    auto node = std::make_unique<DOMattribute>(ownerDocument(), name);
    node->setNodeValue(value);
    return appendAttribute(std::move(node));
}

// Copies neither text: the name and value bytes must outlive the attribute, whereas the COLstring
// form keeps its own.
DOMattribute* DOMelement::addAttribute(const char* name, uint32_t nameLength, const char* value,
                                       uint32_t valueLength) {
    auto node = std::make_unique<DOMattribute>(ownerDocument(), name, nameLength);
    node->setNodeValue(value, valueLength);
    return appendAttribute(std::move(node));
}

// Names are not compared here; if two are alike, attributeIndex finds the one added first. The
// returned pointer stays good while more attributes are added, since the list holds pointers and
// not the nodes themselves.
DOMattribute* DOMelement::appendAttribute(std::unique_ptr<DOMattribute> attribute) {
    COL_PRECONDITION(attribute != nullptr);
    Attributes.push_back(std::move(attribute));
    return Attributes.back().get();
}

uint32_t DOMelement::attributeIndex(const COLstring& name) const {
    uint32_t index = 0;
    while (index < Attributes.size() && !Attributes[index]->hasName(name)) {
        ++index;
    }
    return index;
}

DOMattribute* DOMelement::attribute(uint32_t index) const {
    return index < Attributes.size() ? Attributes[index].get() : nullptr;
}

uint32_t DOMelement::countOfAttribute() const { return static_cast<uint32_t>(Attributes.size()); }

bool DOMelement::hasAttributes() const { return !Attributes.empty(); }

COLstring DOMelement::nodeName() const { return Name.toString(); }

const char* DOMelement::nodeNameCharacters(uint32_t& length) const { return Name.data(length); }

uint32_t DOMelement::nodeType() const { return ElementNode; }

// An element without children is still written with both a start and an end tag.
void DOMelement::write(COLostream& stream) const {
    uint32_t length = 0;
    const char* name = Name.data(length);
    writeBytes(stream, "<", 1);
    writeBytes(stream, name, length);
    for (const auto& node : Attributes) {
        writeBytes(stream, " ", 1);
        node->write(stream);
    }
    writeBytes(stream, ">", 1);
    writeChildren(stream);
    writeBytes(stream, "</", 2);
    writeBytes(stream, name, length);
    writeBytes(stream, ">", 1);
}

// The element adds itself before DOMnode's collection runs, so a match is added ahead of those
// found below it.
void DOMelement::collectElementsByTagName(const COLstring& name, DOMelementList& list) {
    if (Name.equals(name)) {
        list.add(this);
    }
    DOMnode::collectElementsByTagName(name, list);
}
