// TSLdocumentDefault.h - the element "default" of a "switch": its children, when no case matches.
//
// Read here with its members in member order; it renders from a later stage on (until then its
// render fails with "default is not rendered yet").
#pragma once

#include "TSLdocument.h"

#define TSLdocumentDefault_FIELDS(FIELD) FIELD(TREcppMemberVector<TSLdocument>, Children, children)

class TSLdocumentDefault : public TSLdocument {
    TRE_RECORD(TSLdocumentDefault, TSLdocument, TSLdocumentDefault_FIELDS)
public:
    void render(TREinstance& data, COLostream& out, TSLrenderContext& context) override;
    /// Stores the root and hands it to every element below.
    void setDocumentRoot(TSLdocumentRoot* pRoot) override;
};
