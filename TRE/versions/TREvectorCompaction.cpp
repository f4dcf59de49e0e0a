// TREvectorCompaction.cpp - frees what the versions of a versioned vector no longer need.
#include "TREvectorCompaction.h"

#include "TREinstanceVector.h"
#include "TREvectorVersions.h"

namespace {

/// Whether an entry of the list is that index.
bool contains(const COLrefVect<uint16_t>& entries, uint32_t index) {
    for (uint32_t i = 0; i < entries.size(); ++i) {
        if (entries[i] == index) {
            return true;
        }
    }
    return false;
}

/// After the item at that index was removed: the entries above it move down, and one that
/// named it names the replacement.
void renumber(COLrefVect<uint16_t>& entries, uint32_t removed, uint16_t replacement) {
    for (uint32_t i = 0; i < entries.size(); ++i) {
        // The replacement is written as given, not shifted, so it must lie below removed unless no
        // entry names removed. Entries {0,3,2} with 2 removed and 0 as replacement become {0,2,0}.
        if (entries[i] > removed) {
            --entries[i];
        } else if (entries[i] == removed) {
            entries[i] = replacement;
        }
    }
}

bool isSameList(const COLrefVect<uint16_t>& a, const COLrefVect<uint16_t>& b) {
    // Order counts: {1,2} and {2,1} differ. Unequal lengths leave same false, so the loop does not
    // start and cannot read past the shorter list.
    bool same = a.size() == b.size();
    for (uint32_t e = 0; e < a.size() && same; ++e) {
        same = a[e] == b[e];
    }
    return same;
}

} // namespace

TREvectorCompaction::TREvectorCompaction(TREinstanceVector& vector) : Vector(vector) {}

void TREvectorCompaction::compact() {
    if (Vector.Slots.size() != 0) {
        // Children go before lists, because merging children can make lists equal: with {0,1} and
        // {0,2}, merging child 2 into child 1 leaves {0,1} twice, and mergeLists then brings that
        // down to one.
        dropUnusedChildren();
        mergeEqualChildren();
    }
    mergeLists();
    TREvectorVersions& tables = Vector.versions();
    if (tables.Vector.size() == 1) {
        // Copied: dropping the versions frees the list.
        const COLrefVect<uint16_t> order(tables.Vector[0]);
        Vector.dropVersions(order);
    }
}

void TREvectorCompaction::reduce(uint16_t version) {
    COLrefVect<uint16_t> list(Vector.listOfVersion(version));
    // Going down, a removal shifts only children already handled. The copy is renumbered by hand;
    // the vector's own lists are not, since dropVersions ends them.
    for (uint32_t k = Vector.Slots.size(); k-- > 0;) {
        if (contains(list, k)) {
            Vector.Slots[k].versionReduce(version);
            continue;
        }
        dropStoredChild(k);
        // No entry names k: the later ones move down.
        renumber(list, k, 0);
    }
    Vector.dropVersions(list);
}

void TREvectorCompaction::dropUnusedChildren() {
    const TREvectorVersions& tables = Vector.versions();
    const uint32_t versions = tables.Version.size();
    Usage.resize(Vector.Slots.size());
    // Going down keeps the indexes still to be visited valid while children are removed.
    for (uint32_t k = Vector.Slots.size(); k-- > 0;) {
        COLrefVect<bool>& seen = Usage[k];
        seen.resize(versions);
        uint32_t count = 0;
        uint16_t last = 0;
        // With Version {0,1,0} and lists {0} and {0,1}, child 1 is seen by version 1 alone, and
        // child 0 by all three. A child named just by a list without versions ends with count 0.
        for (uint32_t j = 0; j < tables.Vector.size(); ++j) {
            if (!contains(tables.Vector[j], k)) {
                continue;
            }
            for (uint32_t v = 0; v < versions; ++v) {
                if (tables.Version[v] == j && !seen[v]) {
                    seen[v] = true;
                    ++count;
                    last = static_cast<uint16_t>(v);
                }
            }
        }
        if (count == 0) {
            Usage.remove(k);
            // Any entry that still names k is in a list no version uses, so 0 is a mere filler
            // until mergeLists drops that list.
            removeChild(k, 0);
        } else if (count == 1) {
            Vector.Slots[k].versionReduce(last);
        } else if (count == versions) {
            // The empty entry takes the child out of the merge step: no other kept child could
            // have versions disjoint from all of them.
            seen.resize(0);
        }
    }
}

uint32_t TREvectorCompaction::findPartner(uint32_t k) const {
    const COLrefVect<bool>& mine = Usage[k];
    uint16_t first = 0;
    // Ends within the table because children seen by no version are gone and the caller skips
    // empty entries.
    while (!mine[first]) {
        ++first;
    }
    for (uint32_t m = 0; m < k; ++m) {
        const COLrefVect<bool>& theirs = Usage[m];
        if (theirs.size() == 0) {
            continue;
        }
        bool disjoint = true;
        uint16_t last = 0;
        // If the loop runs to its end, last is the highest version that sees m; if it stops early,
        // last is not used. With mine {0,0,1} and theirs {1,1,0}, first is 2 and last is 1.
        for (uint32_t v = 0; v < mine.size() && disjoint; ++v) {
            disjoint = !(mine[v] && theirs[v]);
            if (theirs[v]) {
                last = static_cast<uint16_t>(v);
            }
        }
        if (disjoint && Vector.Slots[k].versionIsEqual(Vector.Slots[m], first, last, true)) {
            return m;
        }
    }
    return k;
}

void TREvectorCompaction::mergeEqualChildren() {
    // The partner m lies below k, so removing k leaves its index valid, and m is visited later
    // with its widened usage and may itself be merged further down.
    for (uint32_t k = Vector.Slots.size(); k-- > 0;) {
        if (Usage[k].size() == 0) {
            continue;
        }
        const uint32_t m = findPartner(k);
        if (m == k) {
            Vector.Slots[k].versionCompact();
            continue;
        }
        // The content has to be taken over before removeChild drops slot k.
        Vector.Slots[m].merge(Vector.Slots[k], Usage[k]);
        for (uint32_t v = 0; v < Usage[k].size(); ++v) {
            Usage[m][v] = Usage[m][v] || Usage[k][v];
        }
        Vector.Slots[m].versionCompact();
        removeChild(k, static_cast<uint16_t>(m));
    }
}

void TREvectorCompaction::dropStoredChild(uint32_t k) {
    // The first event runs while k is still stored, the second once the later children have moved
    // down.
    Vector.doVectorChildBeforeRemove(k);
    Vector.Slots.remove(k);
    Vector.doVectorResetCache(k);
}

void TREvectorCompaction::removeChild(uint32_t k, uint16_t replacement) {
    dropStoredChild(k);
    COLrefVect<COLrefVect<uint16_t>>& lists = Vector.versions().Vector;
    for (uint32_t j = 0; j < lists.size(); ++j) {
        renumber(lists[j], k, replacement);
    }
}

void TREvectorCompaction::mergeLists() {
    TREvectorVersions& tables = Vector.versions();
    COLrefVect<COLrefVect<uint16_t>>& lists = tables.Vector;
    COLrefVect<uint16_t>& entries = tables.Version;
    for (uint32_t i = lists.size(); i-- > 0;) {
        uint32_t twin = i;
        for (uint32_t j = i; j-- > 0 && twin == i;) {
            if (isSameList(lists[i], lists[j])) {
                twin = j;
            }
        }
        // A list with an earlier twin goes even if versions use it, as their entries move to the
        // twin: lists A, B, A with Version {0,1,2} become A, B with {0,1,0}. Without a twin it
        // goes only when unused, and then renumber finds no entry equal to i.
        if (twin == i && contains(entries, i)) {
            continue;
        }
        lists.remove(i);
        renumber(entries, i, static_cast<uint16_t>(twin));
    }
}
