// DOMdocument.h - the root of a document object model: its top-level nodes and its texts.
//
// A document's children are its top-level nodes: the comments around the root element and the
// root element itself (the XML declaration, processing instructions and the document type are
// not kept). It also owns the store of the texts that the builder (DOMsink.h) parsed into it,
// which every parsed node refers to: nodes of a document must not outlive it.
//
// It is written as its children, each followed by the stream's line end. The text is UTF-8
// whatever the source's encoding was, so no XML declaration is written.
#pragma once

#include "DOMnode.h"
#include "DOMtextBuffer.h"

class DOMdocument : public DOMnode {
public:
    /// An empty document. Both arguments are null for a document; they are there for the
    /// node's shape.
    explicit DOMdocument(DOMnode* parent = nullptr, DOMdocument* ownerDocument = nullptr);
    /// Destroys the tree and then the texts.
    ~DOMdocument() override;

    /// The store of the parsed texts.
    DOMtextBuffer& buffer() { return Buffer; }

    /// "#document".
    COLstring nodeName() const override;
    const char* nodeNameCharacters(uint32_t& length) const override;
    /// DocumentNode (3).
    uint32_t nodeType() const override;
    void write(COLostream& stream) const override;

private:
    DOMtextBuffer Buffer;
};
