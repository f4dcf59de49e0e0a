// TSLdocumentValueOf.h - the element "value-of": writes the value of the selected simple instance.
//
// Read here with its members in member order; it renders from a later stage on (until then its
// render fails with "value-of is not rendered yet").
#pragma once

#include "TSLdocument.h"

#define TSLdocumentValueOf_FIELDS(FIELD)                                                                     \
    FIELD(COLstring, select, select)                                                                         \
    FIELD(bool, toUpper, toUpper)                                                                            \
    FIELD(bool, firstCharacterToLower, firstCharacterToLower)

class TSLdocumentValueOf : public TSLdocument {
    TRE_RECORD(TSLdocumentValueOf, TSLdocument, TSLdocumentValueOf_FIELDS)
public:
    void render(TREinstance& data, COLostream& out, TSLrenderContext& context) override;
};
