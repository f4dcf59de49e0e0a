// TSLdocumentCase.h - the element "case" of a "switch": its children, when its value is the one switched on.
//
// A switch renders the branch it chooses with the switched value as data; written anywhere else,
// the element renders its children with the data it is given.
#pragma once

#include "TSLdocument.h"

#define TSLdocumentCase_FIELDS(FIELD)                                                                        \
    FIELD(TREcppMemberVector<TSLdocument>, Children, children)                                               \
    FIELD(COLstring, value, value)

class TSLdocumentCase : public TSLdocument {
    TRE_RECORD(TSLdocumentCase, TSLdocument, TSLdocumentCase_FIELDS)
public:
    /// Renders the children with the same data, output and context (TSLchildList::renderChildren).
    void render(TREinstance& data, COLostream& out, TSLrenderContext& context) override;
    /// Stores the root and hands it to every element below.
    void setDocumentRoot(TSLdocumentRoot* pRoot) override;
};
