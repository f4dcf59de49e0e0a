// TREvectorStrategyVersioned.cpp - the form of a vector whose versions each see a list of children.
#include "TREvectorStrategyVersioned.h"

#include "COLerror.h"
#include "TREinstanceVector.h"
#include "TRErootInstance.h"
#include "TREvectorCompaction.h"
#include "TREvectorVersions.h"

// Carries out the operations of a vector whose versions may see different children. The object has
// no fields, so one shared instance serves all such vectors and the state comes in with each call.
// Positions are looked up in the current list, which gives the storage index of a child in Slots.
// Additions store children at the end and enter their indexes in that list, while removals shorten
// the list alone and leave the freeing to TREvectorCompaction. versionAppend and merge share one
// path: check the room, grow the storage, append the other's lists raised by the old size, then
// point version entries at them.
const TREvectorStrategyVersioned& TREvectorStrategyVersioned::instance() {
    // Never destroyed: vectors that die at exit still reach it.
    static const TREvectorStrategyVersioned* const pInstance = new TREvectorStrategyVersioned;
    return *pInstance;
}

TREinstance& TREvectorStrategyVersioned::push_back(TREinstanceVector& vector) const {
    TREtype& elementType = vector.type();
    // The size before the append is the new child's storage index. The type is fetched and the
    // room checked before the list changes, so an error from either leaves the list as it was.
    const uint32_t index = vector.Slots.size();
    TREinstanceVector::checkVersionedRoom(index + 1, 0);
    vector.currentList().push_back(static_cast<uint16_t>(index));
    return vector.appendChild(elementType);
}

const TREinstance& TREvectorStrategyVersioned::child(const TREinstanceVector& vector,
                                                     uint32_t position) const {
    // With the current list {2,0}, position 0 gives stored child 2 and position 1 gives stored
    // child 0.
    return vector.defaultChild(vector.currentList()[position]);
}

TREinstance& TREvectorStrategyVersioned::child(TREinstanceVector& vector, uint32_t position) const {
    return vector.defaultChild(vector.currentList()[position]);
}

TREinstance& TREvectorStrategyVersioned::insert(TREinstanceVector& vector, uint32_t position) const {
    COLrefVect<uint16_t>& list = vector.currentList();
    // A position equal to the list's size is allowed and appends.
    COL_PRECONDITION_TEXT(position <= list.size(), "Index <= m_Size");
    TREtype& elementType = vector.type();
    const uint32_t index = vector.Slots.size();
    TREinstanceVector::checkVersionedRoom(index + 1, 0);
    // Only the list shows the position: with two children stored and the list {0,1}, an insert at
    // 0 gives {2,0,1}, while the child itself goes to slot 2.
    list.insert(static_cast<uint16_t>(index), position);
    return vector.appendChild(elementType);
}

uint32_t TREvectorStrategyVersioned::defaultIndex(const TREinstanceVector& vector, uint32_t position) const {
    return vector.currentList()[position];
}

void TREvectorStrategyVersioned::remove(TREinstanceVector& vector, uint32_t position) const {
    vector.currentList().remove(position);
}

void TREvectorStrategyVersioned::resize(TREinstanceVector& vector, uint32_t newSize) const {
    COLrefVect<uint16_t>& list = vector.currentList();
    const uint32_t oldSize = list.size();
    if (newSize > oldSize) {
        TREtype& elementType = vector.type();
        TREinstanceSlots& slots = vector.Slots;
        const uint32_t added = newSize - oldSize;
        const uint32_t stored = slots.size();
        // Added in 64 bits, so that the sum cannot wrap around before it is checked. The check
        // comes before the storage or the list grows.
        TREinstanceVector::checkVersionedRoom(uint64_t{stored} + added, 0);
        slots.resize(stored + added);
        list.resize(newSize);
        // A list of 2 with 5 children stored, resized to 4, gets new children in slots 5 and 6,
        // and its entries 2 and 3 name them.
        for (uint32_t k = 0; k < added; ++k) {
            vector.makeChild(slots[stored + k], elementType);
            list[oldSize + k] = static_cast<uint16_t>(stored + k);
        }
    } else {
        // The children cut off stay in Slots. An unchanged size also comes here and still raises
        // the event below.
        list.resize(newSize);
    }
    vector.doVectorResize(oldSize, newSize);
}

void TREvectorStrategyVersioned::pop_back(TREinstanceVector& vector) const {
    vector.currentList().pop_back();
}

uint32_t TREvectorStrategyVersioned::size(const TREinstanceVector& vector) const {
    return vector.currentList().size();
}

void TREvectorStrategyVersioned::clear(TREinstanceVector& vector) const { vector.currentList().resize(0); }

uint16_t TREvectorStrategyVersioned::countOfVector(const TREinstanceVector& vector) const {
    return static_cast<uint16_t>(vector.versions().Vector.size());
}

void TREvectorStrategyVersioned::versionCompact(TREinstanceVector& vector) const {
    TREvectorCompaction(vector).compact();
}

void TREvectorStrategyVersioned::checkVersionCount(const TREinstanceVector& vector) {
    const TREinstanceVector* pThis = &vector;
    // Both pVersions and root() are dereferenced, so the vector must be versioned and have a root.
    // Versions index the table directly, hence one entry for each.
    COL_PRECONDITION(pThis->pVersions->Version.size() == pThis->root()->countOfVersion());
}

void TREvectorStrategyVersioned::versionDelete(TREinstanceVector& vector, uint16_t version) const {
    // Later entries move down, in step with the version numbers. The list may be left without a
    // version until compaction. The root must already have counted the version out, or the check
    // fails.
    vector.versions().Version.remove(version);
    checkVersionCount(vector);
}

void TREvectorStrategyVersioned::versionAdd(TREinstanceVector& vector, uint16_t version) const {
    COLrefVect<uint16_t>& entries = vector.versions().Version;
    // Read into a local first, since push_back can move the entries. The new version shares the
    // source's list: entries {0,1} with version 1 as source become {0,1,1}.
    const uint16_t list = entries[version];
    entries.push_back(list);
    checkVersionCount(vector);
}

void TREvectorStrategyVersioned::versionReduce(TREinstanceVector& vector, uint16_t version) const {
    TREvectorCompaction(vector).reduce(version);
}

uint16_t TREvectorStrategyVersioned::appendListsOf(TREinstanceVector& vector, const TREinstanceVector& other,
                                                   uint32_t base) {
    COLrefVect<COLrefVect<uint16_t>>& lists = vector.versions().Vector;
    const uint32_t first = lists.size();
    if (other.isVersioned()) {
        const COLrefVect<COLrefVect<uint16_t>>& theirs = other.versions().Vector;
        for (uint32_t j = 0; j < theirs.size(); ++j) {
            // A new list is built, so the other's own stays unchanged. With base 4, {1,0} becomes
            // {5,4}. The cast loses nothing because checkRoomFor has bounded the sum.
            COLrefVect<uint16_t> raised;
            for (uint32_t i = 0; i < theirs[j].size(); ++i) {
                raised.push_back(static_cast<uint16_t>(base + theirs[j][i]));
            }
            lists.push_back(raised);
        }
    } else {
        // An unversioned vector's children are stored in position order, so one list of
        // consecutive indexes describes it: base 4 and two children give {4,5}.
        lists.push_back(TREinstanceVector::storageIndexes(base, other.Slots.size()));
    }
    return static_cast<uint16_t>(first);
}

void TREvectorStrategyVersioned::checkRoomFor(const TREinstanceVector& vector,
                                              const TREinstanceVector& other) {
    // Has to count as appendListsOf appends: an unversioned other adds one list.
    const uint64_t lists = other.isVersioned() ? other.versions().Vector.size() : 1;
    TREinstanceVector::checkVersionedRoom(uint64_t{vector.Slots.size()} + other.Slots.size(),
                                          vector.versions().Vector.size() + lists);
}

uint16_t TREvectorStrategyVersioned::appendedList(const TREinstanceVector& other, uint16_t version,
                                                  uint16_t first) {
    // With first 3, a version that sees the other's list 1 gets list 4; for an unversioned other
    // each version gets list 3.
    return static_cast<uint16_t>(first + (other.isVersioned() ? other.vectorIndexFromVersion(version) : 0));
}

void TREvectorStrategyVersioned::versionAppend(TREinstanceVector& vector, TREinstanceVector& other,
                                               uint16_t first) const {
    if (!vector.hasType() && other.hasType()) {
        vector.setType(other.type());
    }
    const uint32_t base = vector.Slots.size();
    const uint32_t count = other.Slots.size();
    // Checked before the storage grows, since the later casts to 16 bits rely on it.
    checkRoomFor(vector, other);
    vector.defaultResize(base + count);
    for (uint32_t k = 0; k < count; ++k) {
        // Child k must land in slot base + k, because appendListsOf raises the indexes by that
        // same base.
        vector.Slots[base + k].versionAppend(other.Slots[k], first);
    }
    const uint16_t firstList = appendListsOf(vector, other, base);
    // An unversioned other looks the same to each version of its root, so each of them needs an
    // entry; without a root it counts as one version.
    const uint32_t versions = other.isVersioned() ? other.versions().Version.size()
                                                  : (other.root() ? other.root()->countOfVersion() : 1);
    COLrefVect<uint16_t>& entries = vector.versions().Version;
    for (uint32_t k = 0; k < versions; ++k) {
        // Entries are overwritten, not added, so the table must already reach first + versions:
        // with first 2 and three versions, entries 2, 3 and 4 are set.
        entries[first + k] = appendedList(other, static_cast<uint16_t>(k), firstList);
    }
}

void TREvectorStrategyVersioned::merge(TREinstanceVector& vector, TREinstanceVector& other,
                                       const COLrefVect<bool>& mask) const {
    const uint32_t base = vector.Slots.size();
    const uint32_t count = other.Slots.size();
    checkRoomFor(vector, other);
    vector.defaultResize(base + count);
    for (uint32_t k = 0; k < count; ++k) {
        TREinstanceSimple& slot = vector.Slots[base + k];
        // The content moves instead of being copied. It belonged to the other vector, so fixup
        // then gives it this vector's root and this vector.
        slot.attachImpl(&other.Slots[k]);
        slot.fixup(vector.root(), &vector);
    }
    const uint16_t firstList = appendListsOf(vector, other, base);
    COLrefVect<uint16_t>& entries = vector.versions().Version;
    for (uint32_t v = 0; v < mask.size(); ++v) {
        // Version v means the same version in both vectors here. With the mask {false,true,true},
        // version 0 keeps its list and versions 1 and 2 change to the other's. Lists that lose
        // their last version, or gain none, stay until compaction.
        if (mask[v]) {
            entries[v] = appendedList(other, static_cast<uint16_t>(v), firstList);
        }
    }
    vector.doVectorResize(vector.Slots.size() - other.size(), vector.Slots.size());
}
