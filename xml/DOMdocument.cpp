// DOMdocument.cpp - the root of a document object model: its top-level nodes and its texts.
#include "DOMdocument.h"

namespace {
const char DocumentName[] = "#document";
}

DOMdocument::DOMdocument(DOMnode* parent, DOMdocument* ownerDocument) : DOMnode(parent, ownerDocument) {}

DOMdocument::~DOMdocument() {
    // The nodes refer into the buffer, so they go first.
    while (hasChildNodes()) {
        removeChild(child(countOfChild() - 1));
    }
}

COLstring DOMdocument::nodeName() const {
    static const COLstring Name(DocumentName);
    return Name;
}

const char* DOMdocument::nodeNameCharacters(uint32_t& length) const {
    length = sizeof(DocumentName) - 1;
    return DocumentName;
}

uint32_t DOMdocument::nodeType() const { return DocumentNode; }

void DOMdocument::write(COLostream& stream) const {
    for (uint32_t index = 0; index < countOfChild(); ++index) {
        child(index)->write(stream);
        stream << newline;
    }
}
