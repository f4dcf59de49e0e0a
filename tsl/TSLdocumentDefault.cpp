// TSLdocumentDefault.cpp - the element "default" of a "switch": its children, when no case matches.
#include "TSLdocumentDefault.h"

#include "TSLchildList.h"

TRE_RECORD_DEFINE(TSLdocumentDefault, "default", false, TSLdocumentDefault_FIELDS)

void TSLdocumentDefault::render(TREinstance& data, COLostream& out, TSLrenderContext& context) {
    TSLchildList(children()).renderChildren(data, out, context);
}

void TSLdocumentDefault::setDocumentRoot(TSLdocumentRoot* pRoot) {
    TSLdocument::setDocumentRoot(pRoot);
    TSLchildList(children()).setDocumentRoot(pRoot);
}
