// TSLdocumentApplyTemplates.cpp - the element "apply-templates".
#include "TSLdocumentApplyTemplates.h"

#include "COLerror.h"
#include "TREinstance.h"
#include "TSLdocumentRoot.h"
#include "TSLdocumentTemplate.h"
#include "TSLrenderContext.h"

// Renders the template whose match equals the selected node's type name, looked up in a document
// root.
TRE_RECORD_DEFINE(TSLdocumentApplyTemplates, "apply-templates", false, TSLdocumentApplyTemplates_FIELDS)

void TSLdocumentApplyTemplates::render(TREinstance& data, COLostream& out, TSLrenderContext& context) {
    TREinstance& node = Select.bind(select(), data, context);
    const COLstring typeName(node.getType().name());
    // The rendering context's root wins; the element's own stored root serves only when the
    // context has none.
    TSLdocumentRoot* const pRoot = context.documentRoot ? context.documentRoot : documentRoot();
    if (pRoot == nullptr) {
        throw COLerror(COLstring("template match not found ") + typeName, TSL_ERROR_PLACEMENT);
    }
    TSLdocumentTemplate& target = pRoot->templateByMatch(typeName);
    // Stays in scope until renderTemplate returns, so the call covers the whole nested rendering.
    TSLrenderContext::Call call(context, typeName, pRoot);
    target.renderTemplate(node, out, context);
}
