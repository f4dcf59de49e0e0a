// TREinstanceSimpleVersioned.h - the strategy of a simple value that keeps values per version.
//
// The instance's version table maps each version to a value of its own, or to the default
// value. Merging and appending only add values; versionCompact removes duplicates, values equal
// to the default and values no version uses, and returns the instance to one value when none is
// left.
#pragma once

#include "TREinstanceSimpleStrategy.h"

class TREinstanceSimpleVersioned : public TREinstanceSimpleStrategy {
public:
    /// The shared object.
    static const TREinstanceSimpleVersioned& instance();

    /// The target takes the source's type, default value and version table; the source is left
    /// unversioned, with its default value.
    void transfer(TREinstanceSimple& source, TREinstanceSimple& target) const override;
    /// Appends a copy of the other's default value and of all its per-version values; every
    /// version whose mask entry is true then reads the other's value of that version. Nothing
    /// is removed.
    void merge(TREinstanceSimple& instance, TREinstanceSimple& other,
               const COLrefVect<bool>& mask) const override;
    /// The other belongs to another root whose versions follow this root's from version first
    /// on: appends copies of its values and maps version first + k to the other's version k.
    /// An instance without type takes the other's.
    void versionAppend(TREinstanceSimple& instance, TREinstanceSimple& other, uint16_t first) const override;
    /// Appends a version that shares the source version's value. Failed precondition
    /// "pThis->pVersions->Versions.size() == pThis->root()->countOfVersion()" when the root has
    /// not counted the new version first.
    void versionAdd(TREinstanceSimple& instance, uint16_t sourceVersion) const override;
    /// Drops the version's entry (later versions move down) and tells the member field; the
    /// same size check as versionAdd, the root having dropped the version first.
    void versionDelete(TREinstanceSimple& instance, uint16_t version) const override;
    /// The version's value becomes the default value and the table goes.
    void versionReduce(TREinstanceSimple& instance, uint16_t version) const override;
    void versionCompact(TREinstanceSimple& instance) const override;
    /// True.
    bool isVersioned() const override;
    /// The instance's value of thisVersion against the other's value of otherVersion.
    bool versionIsEqual(const TREinstanceSimple& instance, const TREinstanceSimple& other,
                        uint16_t thisVersion, uint16_t otherVersion, bool flag) const override;

private:
    TREinstanceSimpleVersioned() = default;

    /// Appends copies of the other's default value and per-version values; returns the index of
    /// the default value's copy.
    static uint16_t appendValuesOf(TREinstanceSimple& instance, const TREinstanceSimple& other);
    /// The entry that maps to the other's version k once its values start at index d.
    static uint16_t appendedIndex(const TREinstanceSimple& other, uint16_t k, uint16_t d);
    /// Removes value i; entries above it move down, entries on it become replacement.
    static void removeValue(TREinstanceSimple& instance, uint16_t i, uint16_t replacement);
    /// The size check after the root counted a version more or less.
    static void checkVersionCount(const TREinstanceSimple& instance);
    /// Drops the table and tells the member field.
    static void dropTable(TREinstanceSimple& instance);
};
