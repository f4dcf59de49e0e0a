// TSLsinkPrivate.h - the parser and handler stack behind TSLsink.
//
// Each open element has a handler on the stack: the record that receives its children and the
// text element that receives its character data, if any. Character data is gathered until the
// next tag, so that how the bytes were cut into pieces never changes the tree; the whitespace
// rule then looks at the gathered run a line at a time.
#pragma once

#include "XMLexpatParser.h"

#include "COLstring.h"

#include <cstdint>
#include <string>
#include <vector>

class TREinstanceComplex;
class TSLdocumentRoot;

class TSLsinkPrivate : public XMLexpatParser {
public:
    TSLsinkPrivate(TSLdocumentRoot& root, const COLstring& fileName);

    /// Hands out the gathered character data (at a tag or the end of the document).
    void endText();

protected:
    void onStartElement(const char* name, const char** attributes) override;
    void onEndElement(const char* name) override;
    void onCharacterData(const char* text, uint32_t length) override;
    /// With a file name: the message, the line and the file, TSL_ERROR_IN_FILE. Without one:
    /// the parser's form with TSL_ERROR_READ.
    COLerror makeError(const COLstring& message, uint32_t line, uint32_t column) const override;

private:
    struct Handler {
        /// The record that receives child elements and text.
        TREinstanceComplex* pElement;
        /// The text element that receives character data; null when none is open.
        TREinstanceComplex* pCurrentText;
        /// A literal element: its end tag is written out as text.
        bool Literal;
    };

    /// The start rule of the top handler.
    void startChild(const char* name, const char** attributes);
    /// The child record that the tag names in the element, or null for a literal tag.
    TREinstanceComplex* placeChild(TREinstanceComplex& element, const char* name);
    /// Sets the child's simple members from the attributes.
    void readAttributes(TREinstanceComplex& child, const char* name, const char** attributes);
    /// Writes a literal start tag into the handler's text.
    void writeLiteralTag(Handler& handler, const char* name, const char** attributes);
    /// A new, empty text element at the end of the element's "Children".
    TREinstanceComplex& newText(TREinstanceComplex& element);
    /// The character-data rule for one piece (a line feed, or a line without it).
    void characterPiece(const char* text, uint32_t length);
    static void appendText(TREinstanceComplex& text, const char* data, uint32_t length);

    TSLdocumentRoot& Root;
    const COLstring FileName;
    std::vector<Handler> Handlers;
    /// Character data not yet handed out, and where it began.
    std::string Pending;
    uint32_t PendingLine = 0;
    uint32_t PendingColumn = 0;
    /// Where the piece being handed out begins (the error position of a misplaced text).
    uint32_t PieceLine = 0;
    uint32_t PieceColumn = 0;
};
