// TSLdocumentSwitch.cpp - the element "switch": the "case" of the selected value, else "default".
#include "TSLdocumentSwitch.h"

TRE_RECORD_DEFINE(TSLdocumentSwitch, "switch", false, TSLdocumentSwitch_FIELDS)

void TSLdocumentSwitch::render(TREinstance&, COLostream&, TSLrenderContext&) { failNotRendered(); }

void TSLdocumentSwitch::setDocumentRoot(TSLdocumentRoot* pRoot) {
    TSLdocument::setDocumentRoot(pRoot);
    TREcppMemberVector<TSLdocumentCase>& branches = cases();
    const uint32_t count = branches.size();
    for (uint32_t i = 0; i < count; ++i) {
        branches[i].setDocumentRoot(pRoot);
    }
    defaultBranch().setDocumentRoot(pRoot);
}
