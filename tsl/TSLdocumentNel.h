// TSLdocumentNel.h - the element "nel": writes nothing.
//
// Being an element, it ends the text before it, and the reader drops the whitespace-only pieces
// after it (the line break that follows it, typically).
#pragma once

#include "TSLdocument.h"

#define TSLdocumentNel_FIELDS(FIELD)

class TSLdocumentNel : public TSLdocument {
    TRE_RECORD(TSLdocumentNel, TSLdocument, TSLdocumentNel_FIELDS)
public:
    /// Nothing.
    void render(TREinstance& data, COLostream& out, TSLrenderContext& context) override;
};
