// TSLdocumentTemplate.cpp - the element "template".
#include "TSLdocumentTemplate.h"

#include "TSLchildList.h"
#include "TSLdocumentRoot.h"

TRE_RECORD_DEFINE(TSLdocumentTemplate, "template", false, TSLdocumentTemplate_FIELDS)

void TSLdocumentTemplate::render(TREinstance&, COLostream&, TSLrenderContext&) { failNotRendered(); }

void TSLdocumentTemplate::renderTemplate(TREinstance& data, COLostream& out, TSLrenderContext& context) {
    if (!select().is_null() || !file().is_null() || !ref().is_null()) {
        failNotRendered();
    }
    TSLchildList(children()).renderChildren(data, out, context);
}

void TSLdocumentTemplate::setDocumentRoot(TSLdocumentRoot* pRoot) {
    TSLdocument::setDocumentRoot(pRoot);
    if (pRoot) {
        if (!name().is_null()) {
            pRoot->addTemplateByName(name(), *this);
        }
        if (!match().is_null()) {
            pRoot->addTemplateByMatch(match(), *this);
        }
    }
    TSLchildList(children()).setDocumentRoot(pRoot);
}
