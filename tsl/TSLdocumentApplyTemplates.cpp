// TSLdocumentApplyTemplates.cpp - the element "apply-templates": renders the template whose match is the type
// of the selected node.
#include "TSLdocumentApplyTemplates.h"

TRE_RECORD_DEFINE(TSLdocumentApplyTemplates, "apply-templates", false, TSLdocumentApplyTemplates_FIELDS)

void TSLdocumentApplyTemplates::render(TREinstance&, COLostream&, TSLrenderContext&) { failNotRendered(); }
