// TEMrendererInfo.cpp - what a page item tells its renderer: named properties.
#include "TEMrendererInfo.h"

// Keeps the properties as a list of name and value pairs in the record and answers look-ups from a
// hash index rebuilt on demand from that list.
TRE_RECORD_DEFINE(TEMrendererInfo, "TEMrendererInfo", false, TEMrendererInfo_FIELDS)

COLstring TEMrendererInfo::property(const COLstring& name) const {
    if (!IndexValid) {
        TREcppMemberVector<TEMrendererInfoPair>& list = properties();
        // The index is refilled whole, so entries of an earlier build must go first.
        Index.clear(10);
        for (uint32_t position = 0; position < list.size(); ++position) {
            TEMrendererInfoPair& pair = list[position];
            Index.setValue(pair.name(), pair.value());
        }
        IndexValid = true;
    }
    const COLstring* value = Index.findValue(name);
    return value ? *value : COLstring();
}

void TEMrendererInfo::addProperty(const COLstring& name, const COLstring& value) {
    TREcppMemberVector<TEMrendererInfoPair>& list = properties();
    list.value().push_back();
    // Taken after the append: with three entries this is index 2, the new one.
    TEMrendererInfoPair& pair = list[list.size() - 1];
    pair.setName(name);
    pair.setValue(value);
    IndexValid = false;
}
