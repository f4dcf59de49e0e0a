// DOMcharacterData.cpp - the base of the nodes that hold only a text: text, comment and CDATA.
#include "DOMcharacterData.h"

// Holds the one text of a node and edits it. Reading and setting go straight to the DOMcharacters,
// which borrows or owns the bytes. The editing methods take the value out as a COLstring, change
// that and assign it back, so borrowed bytes are never written to.
DOMcharacterData::DOMcharacterData(DOMnode* parent, DOMdocument* ownerDocument)
    : DOMnode(parent, ownerDocument) {}

DOMcharacterData::~DOMcharacterData() = default;

COLstring DOMcharacterData::nodeValue() const { return Value.toString(); }

const char* DOMcharacterData::nodeValueCharacters(uint32_t& length) const { return Value.data(length); }

void DOMcharacterData::setNodeValue(const COLstring& value) { Value.assign(value); }

void DOMcharacterData::setNodeValue(const char* data, uint32_t length) { Value.refer(data, length); }

COLstring DOMcharacterData::substringData(uint32_t offset, uint32_t count) const {
    return Value.toString().substr(offset, count);
}

// Only the length grows, so the caller must know that the next count bytes belong to this text.
// After any edit the value is owned and this call fails.
void DOMcharacterData::extendData(uint32_t count) { Value.extend(count); }

void DOMcharacterData::appendData(const COLstring& text) {
    COLstring value = Value.toString();
    value += text;
    Value.assign(value);
}

void DOMcharacterData::insertData(uint32_t offset, const COLstring& text) {
    COLstring value = Value.toString();
    value.insert(offset, text, 0, COLstring::npos);
    Value.assign(value);
}

// With "abcdef", offset 2 and count 3 leave "abf".
void DOMcharacterData::deleteData(uint32_t offset, uint32_t count) {
    COLstring value = Value.toString();
    value.remove(offset, count);
    Value.assign(value);
}

void DOMcharacterData::replaceData(uint32_t offset, uint32_t count, const COLstring& text) {
    COLstring value = Value.toString();
    value.replace(offset, count, text, 0, COLstring::npos);
    Value.assign(value);
}
