// DOMsink.h - a byte sink that parses the XML text written into it into a document.
//
//   DOMdocument document;
//   DOMsink sink(document, file.size());
//   file.setNext(&sink);
//   file.writeAll(1024); // writes every chunk, then flushes the sink: the final parse
//
// Each name, attribute value, comment and run of character data is copied once into the
// document's text store (DOMtextBuffer.h), sized at the start by the caller's guess, and the
// nodes refer to it. Adjacent character data forms one text node, also when the parser hands it
// over in pieces; text is split only by elements, comments and CDATA sections, and whitespace
// between elements is kept as text. What the parser reports to no handler (the XML declaration,
// processing instructions, the document type) is not kept, so neither is the source's encoding:
// the document holds UTF-8.
//
// Malformed input fails write or flush with the parser's error (XMLexpatParser.h); the document
// then holds what was parsed before it and is not fit for writing back.
#pragma once

#include "COLsink.h"
#include "XMLexpatParser.h"

#include <memory>

class DOMdocument;
class DOMsinkPrivate;

class DOMsink : public COLsink, public XMLexpatParser {
public:
    /// Builds into document, which must outlive the sink; makes room in its text store for size
    /// bytes (pass the source's size).
    DOMsink(DOMdocument& document, uint32_t size);
    /// Frees the parser.
    ~DOMsink() override;

    /// Parses the bytes (the parser is made on the first call); returns count.
    uint32_t write(const void* data, uint32_t count) override;
    /// Ends the document: the final parse. A second flush does nothing.
    void flush() override;

protected:
    void onStartElement(const char* name, const char** attributes) override;
    void onEndElement(const char* name) override;
    void onCharacterData(const char* text, uint32_t length) override;
    void onComment(const char* text) override;
    void onStartCdataSection() override;
    void onEndCdataSection() override;

private:
    std::unique_ptr<DOMsinkPrivate> pMember;
};
