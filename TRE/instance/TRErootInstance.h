// TRErootInstance.h - the owner of one instance tree, its versions and its object ids.
//
// The root holds the tree's top record, the number of versions and the current one, a dirty
// flag and two tables:
//   - the object registry: per type name, the records by object id and the last id issued
//     (ids run 1, 2, 3, ... per type name; 0 means none);
//   - the merged-id table: per type name, which old ids now mean which kept ones.
// A version is a parallel edition of the whole tree. The root only counts them; every instance
// keeps its own data per version and reads and writes the root's current version. A new root
// has one version, version 0.
//
// Type names are compared byte by byte, case included; each table keeps its own copy of them.
// A type name that is looked up gets its table, which then stays until clear.
//
//   TRErootInstance root;
//   root.nextObjectId("Client");        // 1
//   root.instanceGlobal("Client", 1);   // null until a record registers under that id
//
// A root and its tree are used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

class TREinstanceComplex;
class TREmergedIdMap;
struct TRErootInstancePrivate;

class TRErootInstance {
public:
    /// An empty root record bound to this root, one version, version 0, clean, empty tables.
    TRErootInstance();
    /// A new root as above, then copy(other).
    TRErootInstance(const TRErootInstance& other);
    /// copy(other), unless other is this root.
    TRErootInstance& operator=(const TRErootInstance& other);
    /// Destroys the tables, then the tree; the dying records leave the registry alone.
    virtual ~TRErootInstance();

    /// The top record of the tree.
    TREinstanceComplex& instance();
    const TREinstanceComplex& instance() const;

    // Versions.

    /// The current version; 0 at first.
    uint16_t version() const { return Version; }
    /// The number of versions; 1 at first.
    uint16_t countOfVersion() const { return CountOfVersion; }
    /// Makes the version current. Failed precondition "NewVersionIndex < CountOfVersion" for a
    /// version that does not exist; the current one is then kept.
    void setVersion(uint16_t NewVersionIndex);
    /// Counts one more version, then has the tree append it with the data of the source
    /// version. The current version stays. Fails (COLerror, code 0x80000100), changing
    /// nothing, when 65,535 versions exist. Errors of the tree pass to the caller after the
    /// count has changed.
    void addVersion(uint16_t sourceVersion);
    /// Counts one version less, then has the tree drop that version's data; later versions move
    /// down by one. The current version number stays: a caller that deletes the current or a
    /// lower version sets it again. Failed preconditions "CountOfVersion > 1" and
    /// "VersionIndex < CountOfVersion", checked before anything changes.
    void deleteVersion(uint16_t VersionIndex);
    /// Sets the number of versions only; the tree is not told.
    void setVersionCount(uint16_t count);
    /// Appends the other root's versions after this root's, each from the record at the same
    /// place of the other tree, and keeps object ids consistent on both sides:
    ///   1. the other tree's records take fresh ids of the other root, and its Id steps follow;
    ///   2. a record here that receives a record with another id keeps its own, and the Id
    ///      steps of this tree that name the other id name this record's afterwards;
    ///   3. each id counter of this root is raised past the highest id of its type now in the
    ///      tree, so no new record takes the id of one taken in.
    /// The current version stays; the merged ids are empty before and after. Errors pass to
    /// the caller where they arise (records renumbered so far keep their new ids); a merge
    /// chain that leads back on itself fails with COLerror (code 0x80000100).
    void appendVersion(TRErootInstance& other);

    /// Empties the root: a new empty root record and empty tables, one version, version 0,
    /// clean. The old tree's records die without touching the registry; their listeners see
    /// the disconnect events.
    void clear();

    // Dirty flag: set before every write of a value of the tree.

    bool isDirty() const;
    void setDirty();
    void resetDirty();

    // Object registry.

    /// Registers the record under its object id and the name of its current type, replacing
    /// a record registered there before.
    void addInstance(TREinstanceComplex* pInstance);
    /// Removes the record's entry (object id, type name) when the entry holds this very
    /// record. Does nothing while the root is being destroyed or cleared.
    void removeInstance(TREinstanceComplex* pInstance);
    /// The record registered under the type name and object id, or null.
    TREinstanceComplex* instanceGlobal(const char* typeName, uint32_t objectId);
    /// Raises the type name's counter and returns it: 1 at the first call. Every call uses an
    /// id up. Fails (COLerror, code 0x80000100) once 0xFFFFFFFF has been issued.
    uint32_t nextObjectId(const char* typeName);
    /// Sets the type name's counter, so that nextObjectId gives lastObjectId + 1. Lower values
    /// are accepted; uniqueness is then the caller's affair.
    void setNextObjectId(const char* typeName, uint32_t lastObjectId);

    // Merged ids.

    /// Records that the object of the type name with the old id is now the one with the new
    /// id, replacing an earlier entry for the old id.
    void mergedInstance(const char* typeName, uint32_t oldObjectId, uint32_t newObjectId);
    /// The merged ids of the type name, or null when none were recorded.
    TREmergedIdMap* mergedIdMap(const char* typeName);

protected:
    /// Copies the other root's tree into this root's record and takes its dirty flag. Versions,
    /// id counters and merged ids are not copied.
    void copy(const TRErootInstance& other);

private:
    /// Builds a new private part with an empty root record bound to this root.
    void build();
    /// Sets the pointer to null first, then destroys the old private part.
    void destroy();
    /// Forgets every merged id.
    void clearMergedIds();
    /// Raises each type name's counter to the highest id registered under it, when lower.
    void raiseObjectIdCounters();

    uint16_t Version = 0;
    uint16_t CountOfVersion = 1;
    std::unique_ptr<TRErootInstancePrivate> pMember;
};
