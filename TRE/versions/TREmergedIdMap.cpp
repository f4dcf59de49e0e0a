// TREmergedIdMap.cpp - which object ids of one type name now mean which others.
#include "TREmergedIdMap.h"

#include "COLerror.h"
#include "COLstring.h"

#include <string>
#include <unordered_set>

TREmergedIdMap::TREmergedIdMap() : COLrefHashTable<uint32_t, uint32_t>(10) {}

uint32_t TREmergedIdMap::remap(uint32_t objectId) const {
    std::unordered_set<uint32_t> passed;
    uint32_t id = objectId;
    while (const uint32_t* pNext = findValue(id)) {
        if (*pNext == id) {
            break; // a renumbering that drew the id it had
        }
        if (!passed.insert(id).second) {
            const std::string text = "The merged object ids starting at " + std::to_string(objectId) +
                                     " lead back to " + std::to_string(id) + ".";
            throw COLerror(COLstring(text.c_str()), __LINE__, __FILE__, COL_ERROR_GENERAL);
        }
        id = *pNext;
    }
    return id;
}
