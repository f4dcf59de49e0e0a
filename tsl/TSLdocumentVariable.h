// TSLdocumentVariable.h - the element "variable": sets a variable of the rendering to the selected instance.
//
// Read here with its members in member order; it renders from a later stage on (until then its
// render fails with "variable is not rendered yet").
#pragma once

#include "TSLdocument.h"

#define TSLdocumentVariable_FIELDS(FIELD)                                                                    \
    FIELD(COLstring, select, select)                                                                         \
    FIELD(COLstring, name, name)

class TSLdocumentVariable : public TSLdocument {
    TRE_RECORD(TSLdocumentVariable, TSLdocument, TSLdocumentVariable_FIELDS)
public:
    void render(TREinstance& data, COLostream& out, TSLrenderContext& context) override;
};
