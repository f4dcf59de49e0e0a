// TSLdocumentIf.h - the element "if": its children, when the test expression is true.
//
// Read here with its members in member order; it renders from a later stage on (until then its
// render fails with "if is not rendered yet").
#pragma once

#include "TSLdocument.h"

#define TSLdocumentIf_FIELDS(FIELD)                                                                          \
    FIELD(COLstring, test, test)                                                                             \
    FIELD(TREcppMemberVector<TSLdocument>, Children, children)

class TSLdocumentIf : public TSLdocument {
    TRE_RECORD(TSLdocumentIf, TSLdocument, TSLdocumentIf_FIELDS)
public:
    void render(TREinstance& data, COLostream& out, TSLrenderContext& context) override;
    /// Stores the root and hands it to every element below.
    void setDocumentRoot(TSLdocumentRoot* pRoot) override;
};
