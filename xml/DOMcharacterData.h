// DOMcharacterData.h - the base of the nodes that hold only a text: text, comment and CDATA.
//
// The value refers to bytes held elsewhere (the parsed document's texts) or to a string of the
// node's own. The editing operations work on a copy of the value and make the result the node's
// own string; offsets and counts are in bytes and behave as COLstring's: an offset past the end
// inserts at the end and deletes or replaces nothing, a count past the end means the rest.
#pragma once

#include "DOMcharacters.h"
#include "DOMnode.h"

class DOMcharacterData : public DOMnode {
public:
    ~DOMcharacterData() override;

    COLstring nodeValue() const override;
    const char* nodeValueCharacters(uint32_t& length) const override;
    /// Keeps a copy of the value.
    void setNodeValue(const COLstring& value) override;
    /// Refers to length bytes at data, which must outlive the node and stay where they are.
    void setNodeValue(const char* data, uint32_t length) override;

    /// The count bytes from offset (up to the end).
    COLstring substringData(uint32_t offset, uint32_t count) const;
    /// Takes the count bytes that follow the referred value as well, without copying: the
    /// builder's join of pieces that it stored one after the other. Failed precondition
    /// "!IsOwn" when the value is the node's own string.
    void extendData(uint32_t count);
    void appendData(const COLstring& text);
    void insertData(uint32_t offset, const COLstring& text);
    void deleteData(uint32_t offset, uint32_t count);
    void replaceData(uint32_t offset, uint32_t count, const COLstring& text);

protected:
    /// An empty value.
    DOMcharacterData(DOMnode* parent, DOMdocument* ownerDocument);

private:
    DOMcharacters Value;
};
