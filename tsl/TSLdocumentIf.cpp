// TSLdocumentIf.cpp - the element "if": its children, when the test expression is true.
#include "TSLdocumentIf.h"

#include "TSLchildList.h"

TRE_RECORD_DEFINE(TSLdocumentIf, "if", false, TSLdocumentIf_FIELDS)

void TSLdocumentIf::render(TREinstance&, COLostream&, TSLrenderContext&) { failNotRendered(); }

void TSLdocumentIf::setDocumentRoot(TSLdocumentRoot* pRoot) {
    TSLdocument::setDocumentRoot(pRoot);
    TSLchildList(children()).setDocumentRoot(pRoot);
}
