// TSLdocumentCase.h - the element "case" of a "switch": its children, when its value is the one switched on.
//
// Read here with its members in member order; it renders from a later stage on (until then its
// render fails with "case is not rendered yet").
#pragma once

#include "TSLdocument.h"

#define TSLdocumentCase_FIELDS(FIELD)                                                                        \
    FIELD(TREcppMemberVector<TSLdocument>, Children, children)                                               \
    FIELD(COLstring, value, value)

class TSLdocumentCase : public TSLdocument {
    TRE_RECORD(TSLdocumentCase, TSLdocument, TSLdocumentCase_FIELDS)
public:
    void render(TREinstance& data, COLostream& out, TSLrenderContext& context) override;
    /// Stores the root and hands it to every element below.
    void setDocumentRoot(TSLdocumentRoot* pRoot) override;
};
