// DOMtext.cpp - a run of element text, whitespace between elements included.
#include "DOMtext.h"

#include "DOMescapingFilter.h"

namespace {
// Gives a text node its fixed name and type and writes its value through the escaping filter,
// while the value itself is kept by the base class.
const char TextName[] = "#text";
}

DOMtext::DOMtext(DOMnode* parent, DOMdocument* ownerDocument) : DOMcharacterData(parent, ownerDocument) {}

DOMtext::~DOMtext() = default;

COLstring DOMtext::nodeName() const {
    static const COLstring Name(TextName);
    return Name;
}

const char* DOMtext::nodeNameCharacters(uint32_t& length) const {
    // The array's size of 6 includes the terminating zero, so the length is 5.
    length = sizeof(TextName) - 1;
    return TextName;
}

uint32_t DOMtext::nodeType() const { return TextNode; }

void DOMtext::write(COLostream& stream) const {
    uint32_t length = 0;
    const char* value = nodeValueCharacters(length);
    DOMescapingFilter::writeValue(*stream.sink(), DOMescapingFilter::Text, value, length);
}
