// TSLdocumentForEach.h - the element "for-each": its children once per item of the selected vector.
//
// Read here with its members in member order; it renders from a later stage on (until then its
// render fails with "for-each is not rendered yet").
#pragma once

#include "TSLdocument.h"
#include "TSLdocumentSort.h"

#define TSLdocumentForEach_FIELDS(FIELD)                                                                     \
    FIELD(COLstring, select, select)                                                                         \
    FIELD(TREcppMemberVector<TSLdocument>, Children, children)                                               \
    FIELD(TSLdocumentSort, sort, sort)

class TSLdocumentForEach : public TSLdocument {
    TRE_RECORD(TSLdocumentForEach, TSLdocument, TSLdocumentForEach_FIELDS)
public:
    void render(TREinstance& data, COLostream& out, TSLrenderContext& context) override;
    /// Stores the root and hands it to every element below.
    void setDocumentRoot(TSLdocumentRoot* pRoot) override;
};
