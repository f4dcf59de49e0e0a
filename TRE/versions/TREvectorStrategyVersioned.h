// TREvectorStrategyVersioned.h - the form of a vector whose versions each see a list of children.
//
// Every version of the root sees the list of storage indexes its entry in the vector's
// TREvectorVersions names (the current list: that of the root's current version). Changes go
// to the current list only; beforeWrite has given the writing version a list of its own
// before. New children are stored at the end of the storage, whatever their position, so
// that the storage order stays the order of creation and other versions keep their indexes.
// Children a version removes stay stored: other versions may see them. Compaction and
// reduction (TREvectorCompaction) free what no version needs.
#pragma once

#include "TREvectorStrategy.h"

class TREinstanceSimple;
class TREtype;

class TREvectorStrategyVersioned : public TREvectorStrategy {
public:
    /// The one object, made on first use and never destroyed.
    static const TREvectorStrategyVersioned& instance();

    /// Stores the child at the end and appends its storage index to the current list; raises
    /// onVectorChildNew with the storage index, then onVectorResetCache(0) when the storage
    /// moved.
    TREinstance& push_back(TREinstanceVector& vector) const override;
    /// The stored child at the current list's entry. Failed precondition "Index < m_Size".
    const TREinstance& child(const TREinstanceVector& vector, uint32_t position) const override;
    TREinstance& child(TREinstanceVector& vector, uint32_t position) const override;
    /// As push_back, the storage index inserted at the position of the current list. Failed
    /// precondition "Index <= m_Size" past the list's end.
    TREinstance& insert(TREinstanceVector& vector, uint32_t position) const override;
    /// The current list's entry at the position.
    uint32_t defaultIndex(const TREinstanceVector& vector, uint32_t position) const override;
    /// Drops the position from the current list; no event.
    void remove(TREinstanceVector& vector, uint32_t position) const override;
    /// Shortens the current list, or stores new children at the end for it; then
    /// onVectorResize(old length, new length).
    void resize(TREinstanceVector& vector, uint32_t newSize) const override;
    /// Drops the current list's last entry; no event. Failed precondition "m_Size > 0".
    void pop_back(TREinstanceVector& vector) const override;
    /// The current list's length.
    uint32_t size(const TREinstanceVector& vector) const override;
    /// Empties the current list.
    void clear(TREinstanceVector& vector) const override;
    /// The number of lists.
    uint16_t countOfVector(const TREinstanceVector& vector) const override;
    /// See TREvectorCompaction.
    void versionCompact(TREinstanceVector& vector) const override;
    /// Drops the version's entry, then checks the table against the root's count.
    void versionDelete(TREinstanceVector& vector, uint16_t version) const override;
    /// Appends an entry equal to the source version's, then checks the table against the
    /// root's count.
    void versionAdd(TREinstanceVector& vector, uint16_t version) const override;
    /// See TREvectorCompaction.
    void versionReduce(TREinstanceVector& vector, uint16_t version) const override;
    /// The other's children are stored at the end (the vector takes the other's type when it
    /// has none) and take the other's versions from first on; the other's lists follow,
    /// raised by the old storage size, for versions first on.
    void versionAppend(TREinstanceVector& vector, TREinstanceVector& other, uint16_t first) const override;
    /// The other's children move to the end of the storage (the other keeps empty slots); the
    /// other's lists follow, raised by the old storage size, for the flagged versions. Raises
    /// onVectorResize(size - the other's size, size) afterwards.
    void merge(TREinstanceVector& vector, TREinstanceVector& other,
               const COLrefVect<bool>& mask) const override;

private:
    TREvectorStrategyVersioned() = default;

    /// Appends the other's lists (or, unversioned, one list of all its children), raised by
    /// base; returns the index of the first one appended. checkRoomFor has been asked.
    static uint16_t appendListsOf(TREinstanceVector& vector, const TREinstanceVector& other, uint32_t base);
    /// The list index, among those appended at first, that the other's version sees.
    static uint16_t appendedList(const TREinstanceVector& other, uint16_t version, uint16_t first);
    /// Throws before anything changes when the other's children and lists would not fit.
    static void checkRoomFor(const TREinstanceVector& vector, const TREinstanceVector& other);
    /// Fails the version table's size check.
    static void checkVersionCount(const TREinstanceVector& vector);
};
