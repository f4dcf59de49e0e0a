// TSLdocumentSort.cpp - the element "sort": the sort key of a "for-each".
#include "TSLdocumentSort.h"

#include "COLerror.h"
#include "TREinstanceSimple.h"
#include "TREinstanceVector.h"
#include "TSLdocument.h"
#include "TSLrenderContext.h"

TRE_RECORD_DEFINE(TSLdocumentSort, "sort", false, TSLdocumentSort_FIELDS)

// The list only asks whether a new key goes before an entry, which is defined for any answer.
int TSLdocumentSort::compareKeys(const TREinstanceSimple* const& newKey,
                                 const TREinstanceSimple* const& entryKey) {
    return newKey->value().compare(entryKey->value());
}

void TSLdocumentSort::fill(TREinstanceVector& list, TSLsortedItems& items, TSLrenderContext& context) {
    const uint32_t count = list.size();
    for (uint32_t i = 0; i < count; ++i) {
        TREinstance& item = list[i];
        TREinstance& key = Select.bind(select(), item, context);
        if (key.classType() != eSimple) {
            throw COLerror(COLstring("cannot sort on the value of a non simple instance ") + select(),
                           TSL_ERROR_RENDER);
        }
        items.add(&static_cast<const TREinstanceSimple&>(key), &item);
    }
}
