// TSLdocumentApplyTemplates.h - the element "apply-templates": renders the template whose match is
// the type of the selected node.
//
//   <template match="Client">client <value-of select="Name"/></template>
//   <apply-templates select="ClientList/Client[1]"/>
//
// The match table is that of the file whose template is rendering (the context's document
// root); the type is the node's own, byte for byte: a template that matches a base type does not
// match a node of a derived type.
#pragma once

#include "TSLdocument.h"
#include "TSLdocumentSelect.h"

#define TSLdocumentApplyTemplates_FIELDS(FIELD) FIELD(COLstring, select, select)

class TSLdocumentApplyTemplates : public TSLdocument {
    TRE_RECORD(TSLdocumentApplyTemplates, TSLdocument, TSLdocumentApplyTemplates_FIELDS)
public:
    /// Binds "select" and renders the matching template (TSLdocumentTemplate::renderTemplate)
    /// with the node. Throws "template match not found " and the type name
    /// (TSL_ERROR_PLACEMENT), or "template calls nested too deeply: " and the type name
    /// (TSL_ERROR_RENDER); nothing is written then.
    void render(TREinstance& data, COLostream& out, TSLrenderContext& context) override;

private:
    TSLdocumentSelect Select;
};
