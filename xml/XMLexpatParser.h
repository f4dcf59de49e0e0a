// XMLexpatParser.h - the one place that drives the expat XML parser.
//
// A class that reads XML derives from this one and overrides the handlers; its owner calls
// createParser, then parse with the document's bytes in as many pieces as it likes, the last
// call with isFinal true. One object parses one document.
//
// expat's callbacks come in as calls of the virtual handlers. A handler may throw: the failure
// never unwinds through expat. It is kept, every later event is ignored, the rest of the bytes of
// that call are still parsed, and parse throws it when expat returns - unless expat found the
// document malformed in that call, in which case makeError's error is thrown instead. Every later
// parse throws the kept failure again at once, until createParser is called after freeParser.
//
// The parser is expat's plain one: no encoding name is forced (the document's declaration, or
// UTF-8, applies), names are not split at namespace prefixes (so "TRE:ObjectId" arrives as it
// stands), and no external entity is ever loaded.
#pragma once

#include "COLerror.h"
#include "COLstring.h"

#include <cstdint>
#include <memory>

class XMLexpatParserPrivate;

class XMLexpatParser {
public:
    /// The code of a malformed document's error.
    static constexpr uint32_t ErrorCode = 0x80000500;

    /// No parser yet and no kept failure.
    XMLexpatParser();
    /// Frees the parser and drops a kept failure.
    virtual ~XMLexpatParser();

    XMLexpatParser(const XMLexpatParser&) = delete;
    XMLexpatParser& operator=(const XMLexpatParser&) = delete;

    /// Makes the parser when there is none (dropping a kept failure); otherwise does nothing.
    void createParser();
    /// Frees the parser, when there is one.
    void freeParser();
    /// Parses length bytes; isFinal marks the end of the document. Throws makeError's error for
    /// a malformed document (also one cut short at the final call), else a handler's kept
    /// failure. Failed precondition "pMember->Parser != nullptr" before createParser.
    void parse(const char* data, uint32_t length, bool isFinal);

    /// The parser's current line (from 1) and column (from 0); both 0 without a parser. In a
    /// handler, the position of the event; after an error, where it was found.
    uint32_t currentLine() const;
    uint32_t currentColumn() const;

protected:
    /// A start tag: its name and its attributes as name, value, name, value, ... ended by null.
    virtual void onStartElement(const char* name, const char** attributes) = 0;
    virtual void onEndElement(const char* name) = 0;
    /// Element text, length bytes, not zero-terminated; one run of text may come in several calls.
    virtual void onCharacterData(const char* text, uint32_t length) = 0;
    /// The text of a comment. Does nothing by default.
    virtual void onComment(const char* text);
    /// The start and end of a CDATA section. Do nothing by default.
    virtual void onStartCdataSection();
    virtual void onEndCdataSection();
    /// The start of a document type declaration, with the root element's name. Does nothing by
    /// default; a reader that refuses such documents throws here.
    virtual void onStartDoctypeDeclaration(const char* name);

    /// The error of a malformed document: "xml error on line " + line + " column " + column +
    /// ". " + expat's message, code ErrorCode.
    virtual COLerror makeError(const COLstring& message, uint32_t line, uint32_t column) const;

private:
    friend class XMLexpatParserPrivate;

    std::unique_ptr<XMLexpatParserPrivate> pMember;
};
