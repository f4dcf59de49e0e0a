// TSLdocumentSort.h - the element "sort": the sort key of a "for-each", held in its "sort" member.
//
//   <for-each select="ClientList/Client"><sort select="Name"/>...</for-each>
//
// Not an element that renders: a plain record, used only as the "sort" member of "for-each".
// For each item of the loop's list it selects a value, and the loop walks the items in
// ascending order of those values; items with equal values keep their list order. "order" is
// kept with the element and not consulted: the order is always ascending.
#pragma once

#include "COLsortedList.h"
#include "TREcppRecord.h"
#include "TSLdocumentSelect.h"

class TREinstanceSimple;
class TREinstanceVector;
struct TSLrenderContext;

#define TSLdocumentSort_FIELDS(FIELD)                                                                        \
    FIELD(COLstring, select, select)                                                                         \
    FIELD(COLstring, order, order)

/// The items of a sorted loop: the key each item's value was selected as, and the item.
using TSLsortedItems = COLsortedList<const TREinstanceSimple*, TREinstance*>;

class TSLdocumentSort : public TREcppClass {
    TRE_RECORD(TSLdocumentSort, TREcppClass, TSLdocumentSort_FIELDS)
public:
    /// True when "select" is empty: the loop keeps the list's order.
    bool isEmpty() const { return TSLdocumentSelect::isEmpty(select()); }
    /// Adds every item of the list to items, in list order, under the value its "select" picks
    /// from it. A new key goes before an entry only when TREvariant::compare(new, entry) is
    /// negative, so equal keys - and keys of different kinds, which that comparison never
    /// orders - keep list order. Throws "cannot sort on the value of a non simple instance "
    /// and the "select" text (TSL_ERROR_RENDER) for a record or list, and the binding's errors;
    /// the entries already added stay in items.
    void fill(TREinstanceVector& list, TSLsortedItems& items, TSLrenderContext& context);
    /// The comparison that items is made with: TREvariant::compare of the two keys' values.
    /// Not an order across kinds (it answers 1 both ways there): never hand it to std::sort.
    static int compareKeys(const TREinstanceSimple* const& newKey, const TREinstanceSimple* const& entryKey);

private:
    TSLdocumentSelect Select;
};
