// TSLdocumentDefault.h - the element "default" of a "switch": its children, when no case matches.
//
// A switch renders the branch it chooses with the switched value as data; written anywhere else,
// the element renders its children with the data it is given.
#pragma once

#include "TSLdocument.h"

#define TSLdocumentDefault_FIELDS(FIELD) FIELD(TREcppMemberVector<TSLdocument>, Children, children)

class TSLdocumentDefault : public TSLdocument {
    TRE_RECORD(TSLdocumentDefault, TSLdocument, TSLdocumentDefault_FIELDS)
public:
    /// Renders the children with the same data, output and context (TSLchildList::renderChildren).
    void render(TREinstance& data, COLostream& out, TSLrenderContext& context) override;
    /// Stores the root and hands it to every element below.
    void setDocumentRoot(TSLdocumentRoot* pRoot) override;
};
