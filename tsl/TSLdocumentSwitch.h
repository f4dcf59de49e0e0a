// TSLdocumentSwitch.h - the element "switch": the "case" of the selected value, else "default".
//
// Read here with its members in member order; it renders from a later stage on (until then its
// render fails with "switch is not rendered yet").
#pragma once

#include "TSLdocument.h"
#include "TSLdocumentCase.h"
#include "TSLdocumentDefault.h"

#define TSLdocumentSwitch_FIELDS(FIELD)                                                                      \
    FIELD(COLstring, select, select)                                                                         \
    FIELD(TREcppMemberVector<TSLdocumentCase>, case_, cases)                                                 \
    FIELD(TSLdocumentDefault, default_, defaultBranch)

class TSLdocumentSwitch : public TSLdocument {
    TRE_RECORD(TSLdocumentSwitch, TSLdocument, TSLdocumentSwitch_FIELDS)
public:
    void render(TREinstance& data, COLostream& out, TSLrenderContext& context) override;
    /// Stores the root and hands it to every element below.
    void setDocumentRoot(TSLdocumentRoot* pRoot) override;
};
