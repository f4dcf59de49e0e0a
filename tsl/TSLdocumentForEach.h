// TSLdocumentForEach.h - the element "for-each": its children once per item of the selected list.
//
//   <for-each select="ClientList/Client">
//     <sort select="Name"/>
//     <value-of select="position()"/>/<value-of select="last()"/>: <value-of select="Name"/>
//   </for-each>
//
// Items come in list order, or in the order of the "sort" child when it has a "select". While
// an item's children render, the context's position holds the item's ordinal (from 1) and last
// the number of items; both are set back to what they were when the loop ends, on every way
// out, so after an inner loop the outer pass sees its own values again. The first for-each
// registers "last", "position" and "size".
#pragma once

#include "TSLdocument.h"
#include "TSLdocumentSelect.h"
#include "TSLdocumentSort.h"

#define TSLdocumentForEach_FIELDS(FIELD)                                                                     \
    FIELD(COLstring, select, select)                                                                         \
    FIELD(TREcppMemberVector<TSLdocument>, Children, children)                                               \
    FIELD(TSLdocumentSort, sort, sort)

class TSLdocumentForEach : public TSLdocument {
    TRE_RECORD(TSLdocumentForEach, TSLdocument, TSLdocumentForEach_FIELDS)
public:
    /// Renders the children once per item, with the item as data. Throws "cannot iterate over
    /// non vector " and the "select" text (TSL_ERROR_RENDER) when the selected node is no list,
    /// the sort key's errors (before any item renders) and the binding's; the children's errors
    /// follow TSLchildList::renderChildren.
    void render(TREinstance& data, COLostream& out, TSLrenderContext& context) override;
    /// Stores the root and hands it to every element below.
    void setDocumentRoot(TSLdocumentRoot* pRoot) override;
    /// Registers the functions "last", "position" and "size", once per registry.
    static void registerFunctions();

private:
    TSLdocumentSelect Select;
};
