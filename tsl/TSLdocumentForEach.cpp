// TSLdocumentForEach.cpp - the element "for-each": its children once per item of the selected list.
#include "TSLdocumentForEach.h"

#include "COLerror.h"
#include "TREinstanceVector.h"
#include "TSLchildList.h"
#include "TSLfunctionLast.h"
#include "TSLfunctionPosition.h"
#include "TSLfunctionSize.h"
#include "TSLregisterOnce.h"
#include "TSLrenderContext.h"

#include <atomic>

// Renders the child elements repeatedly, once for each item of the list that "select" binds to.
// Rendering first binds and checks the list, then takes one of two paths: straight through by
// index, or through a sorted list of item pointers filled beforehand. Both publish their progress
// in the shared context, where position() and last() find it.
TRE_RECORD_DEFINE(TSLdocumentForEach, "for-each", false, TSLdocumentForEach_FIELDS)

void TSLdocumentForEach::render(TREinstance& data, COLostream& out, TSLrenderContext& context) {
    registerFunctions();
    TREinstance& node = Select.bind(select(), data, context);
    if (node.classType() != eVector) {
        throw COLerror(COLstring("cannot iterate over non vector ") + select(), TSL_ERROR_RENDER);
    }
    TREinstanceVector& list = static_cast<TREinstanceVector&>(node);
    TSLchildList body(children());
    // Must precede the writes to last and position, so that the values it sets back are the outer
    // loop's.
    TSLrenderContext::Loop loop(context);
    context.last = list.size();
    TSLdocumentSort& key = sort();
    if (key.isEmpty()) {
        // Read at every pass, so no item past the end is ever touched.
        for (uint32_t i = 0; i < list.size(); ++i) {
            context.position = i + 1;
            body.renderChildren(list[i], out, context);
        }
        return;
    }
    TSLsortedItems items(&TSLdocumentSort::compareKeys);
    key.fill(list, items, context);
    // Sorted entries carry no index, so the ordinal is counted here: keys b, a, b render items 2,
    // 1, 3 at positions 1, 2, 3.
    context.position = 0;
    for (TSLsortedItems::Node* pEntry = items.first(); pEntry != nullptr; pEntry = items.next(pEntry)) {
        ++context.position;
        body.renderChildren(*pEntry->Value, out, context);
    }
}

void TSLdocumentForEach::setDocumentRoot(TSLdocumentRoot* pRoot) {
    TSLdocument::setDocumentRoot(pRoot);
    TSLchildList(children()).setDocumentRoot(pRoot);
}

void TSLdocumentForEach::registerFunctions() {
    static std::atomic<uint32_t> Registered{0};
    TSLregisterOnce(Registered, [] {
        TSLfunctionLast::sInitializeType();
        TSLfunctionPosition::sInitializeType();
        TSLfunctionSize::sInitializeType();
    });
}
