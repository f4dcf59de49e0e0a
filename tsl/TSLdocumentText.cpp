// TSLdocumentText.cpp - the element "text": literal text, written as it stands.
#include "TSLdocumentText.h"

#include "COLostream.h"

TRE_RECORD_DEFINE(TSLdocumentText, "text", false, TSLdocumentText_FIELDS)

void TSLdocumentText::render(TREinstance&, COLostream& out, TSLrenderContext&) {
    out << (HasKeptValue ? KeptValue : value());
}

void TSLdocumentText::setDocumentRoot(TSLdocumentRoot* pRoot) {
    TSLdocument::setDocumentRoot(pRoot);
    HasKeptValue = pRoot != nullptr;
    KeptValue = HasKeptValue ? value() : COLstring();
}
