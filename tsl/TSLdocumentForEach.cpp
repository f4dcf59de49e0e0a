// TSLdocumentForEach.cpp - the element "for-each": its children once per item of the selected vector.
#include "TSLdocumentForEach.h"

#include "TSLchildList.h"

TRE_RECORD_DEFINE(TSLdocumentForEach, "for-each", false, TSLdocumentForEach_FIELDS)

void TSLdocumentForEach::render(TREinstance&, COLostream&, TSLrenderContext&) { failNotRendered(); }

void TSLdocumentForEach::setDocumentRoot(TSLdocumentRoot* pRoot) {
    TSLdocument::setDocumentRoot(pRoot);
    TSLchildList(children()).setDocumentRoot(pRoot);
}
