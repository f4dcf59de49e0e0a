// TSLdocumentSwitch.cpp - the element "switch": the "case" of the selected value, else "default".
#include "TSLdocumentSwitch.h"

#include "TREinstanceSimple.h"

// Picks one branch by looking up the selected value's text in a hash index of the cases, falling
// back to the default branch. The index is brought up to date before each lookup and points at
// cases held in the record.
TRE_RECORD_DEFINE(TSLdocumentSwitch, "switch", false, TSLdocumentSwitch_FIELDS)

void TSLdocumentSwitch::render(TREinstance& data, COLostream& out, TSLrenderContext& context) {
    indexCases();
    TREinstanceSimple& node = Select.bindValue(select(), data, context);
    TSLdocumentCase* const* ppCase = Index.findValue(node.text());
    if (ppCase != nullptr) {
        (*ppCase)->render(node, out, context);
    } else {
        defaultBranch().render(node, out, context);
    }
}

void TSLdocumentSwitch::setDocumentRoot(TSLdocumentRoot* pRoot) {
    TSLdocument::setDocumentRoot(pRoot);
    TREcppMemberVector<TSLdocumentCase>& branches = cases();
    const uint32_t count = branches.size();
    for (uint32_t i = 0; i < count; ++i) {
        branches[i].setDocumentRoot(pRoot);
    }
    defaultBranch().setDocumentRoot(pRoot);
}

void TSLdocumentSwitch::indexCases() {
    TREcppMemberVector<TSLdocumentCase>& branches = cases();
    const uint32_t count = branches.size();
    // Only counts are compared, so case values must not change after the first rendering. Values
    // "a", "b", "a" index as 2 entries against 3 cases, hence a refill each time; with no cases, 0
    // equals 0 and nothing is built.
    if (Index.size() == count) {
        return;
    }
    Index.clear(10);
    for (uint32_t i = 0; i < count; ++i) {
        Index.setValue(branches[i].value(), &branches[i]);
    }
}
