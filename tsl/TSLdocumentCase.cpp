// TSLdocumentCase.cpp - the element "case" of a "switch": its children, when its value is the one switched
// on.
#include "TSLdocumentCase.h"

#include "TSLchildList.h"

TRE_RECORD_DEFINE(TSLdocumentCase, "case", false, TSLdocumentCase_FIELDS)

void TSLdocumentCase::render(TREinstance& data, COLostream& out, TSLrenderContext& context) {
    TSLchildList(children()).renderChildren(data, out, context);
}

void TSLdocumentCase::setDocumentRoot(TSLdocumentRoot* pRoot) {
    TSLdocument::setDocumentRoot(pRoot);
    TSLchildList(children()).setDocumentRoot(pRoot);
}
