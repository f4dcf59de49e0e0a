// TSLdocumentText.h - the element "text": literal text, written as it stands.
//
// The reader makes one for every run of literal text and markup between TSL elements, and one
// for each "text" element written in the template (its content joins its value attribute).
#pragma once

#include "TSLdocument.h"

#define TSLdocumentText_FIELDS(FIELD) FIELD(COLstring, value, value)

class TSLdocumentText : public TSLdocument {
    TRE_RECORD(TSLdocumentText, TSLdocument, TSLdocumentText_FIELDS)
public:
    /// Writes the value unchanged.
    void render(TREinstance& data, COLostream& out, TSLrenderContext& context) override;
    /// Also keeps the value: a page writes a few dozen texts per table row.
    void setDocumentRoot(TSLdocumentRoot* pRoot) override;

private:
    bool HasKeptValue = false;
    COLstring KeptValue;
};
