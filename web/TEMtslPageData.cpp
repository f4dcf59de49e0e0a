// TEMtslPageData.cpp - what a TSL template sees of the request, the session and the page.
#include "TEMtslPageData.h"

// Collects request and session values into lists of pairs that a template can read. Each add for a
// query, POST or session value writes twice: to its own list without a duplicate check, then to
// the merged list through addPageValue. The order of calls therefore decides which value the
// merged list keeps.
TRE_RECORD_DEFINE(TEMtslPageData, "TEMtslPageData", false, TEMtslPageData_FIELDS)

namespace {

/// A new last element of the list.
template <class T>
T& appended(TREcppMemberVector<T>& list) {
    list.value().push_back();
    // The push guarantees size() is at least 1, so the index cannot wrap below zero.
    return list[list.size() - 1];
}

void append(TREcppMemberVector<TEMtslStringPair>& list, const COLstring& name, const COLstring& value) {
    TEMtslStringPair& pair = appended(list);
    pair.setName(name);
    pair.setValue(value);
}

} // namespace

void TEMtslPageData::setAbsolutePath(const COLstring& path) { pMember->AbsolutePath = path; }

void TEMtslPageData::setRelativePath(const COLstring& path) { pMember->RelativePath = path; }

void TEMtslPageData::setPageName(const COLstring& name) { pMember->PageName = name; }

void TEMtslPageData::addGetValue(const COLstring& name, const COLstring& value) {
    append(getValues(), name, value);
    addPageValue(name, value);
}

void TEMtslPageData::addPostValue(const COLstring& name, const COLstring& value) {
    append(postValues(), name, value);
    addPageValue(name, value);
}

void TEMtslPageData::addSessionValue(const COLstring& name, const COLstring& value) {
    append(sessionValues(), name, value);
    addPageValue(name, value);
}

void TEMtslPageData::addPageValue(const COLstring& name, const COLstring& value) {
    TREcppMemberVector<TEMtslStringPair>& list = pageValues();
    // A linear scan on every add: 100 distinct names cost 0 + 1 + ... + 99 = 4950 comparisons.
    for (uint32_t position = 0; position < list.size(); ++position) {
        if (list[position].name().compare(name) == 0) {
            // After addGetValue("id", "1"), addPostValue("id", "2") stops here: PostValues holds
            // "2", PageValues still "1".
            return;
        }
    }
    append(list, name, value);
}

void TEMtslPageData::addSessionTreeValue(const COLstring& name, const TREinstanceComplex& tree) {
    // Trees skip addPageValue, so PageValues never lists them.
    TEMtslStringTreePair& pair = appended(sessionTreeValues());
    pair.setName(name);
    pair.setTree(tree);
}
