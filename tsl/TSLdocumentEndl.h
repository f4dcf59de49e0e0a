// TSLdocumentEndl.h - the element "endl": one line feed.
#pragma once

#include "TSLdocument.h"

#define TSLdocumentEndl_FIELDS(FIELD)

class TSLdocumentEndl : public TSLdocument {
    TRE_RECORD(TSLdocumentEndl, TSLdocument, TSLdocumentEndl_FIELDS)
public:
    /// Writes the byte LF (never CR LF).
    void render(TREinstance& data, COLostream& out, TSLrenderContext& context) override;
};
