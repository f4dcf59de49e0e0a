// TSLdocumentApplyTemplates.h - the element "apply-templates": renders the template whose match is the type
// of the selected node.
//
// Read here with its members in member order; it renders from a later stage on (until then its
// render fails with "apply-templates is not rendered yet").
#pragma once

#include "TSLdocument.h"

#define TSLdocumentApplyTemplates_FIELDS(FIELD) FIELD(COLstring, select, select)

class TSLdocumentApplyTemplates : public TSLdocument {
    TRE_RECORD(TSLdocumentApplyTemplates, TSLdocument, TSLdocumentApplyTemplates_FIELDS)
public:
    void render(TREinstance& data, COLostream& out, TSLrenderContext& context) override;
};
