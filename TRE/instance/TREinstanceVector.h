// TREinstanceVector.h - a node of an instance tree that holds the repeated children of a member.
//
// A member of two or more occurrences is held in its record's slot as a vector (a collection
// variant owns it). The vector's type is its element type: every child is created with it, a
// simple child in the slot itself, a record or vector held by the slot. The children live in
// one storage of slots (TREinstanceSlots) that grows by half; a position counts the children
// the root's current version sees, a storage index the storage.
//
//   TREinstanceVector& codes = ...;       // a vector of strings in a tree
//   TREinstance& code = codes.push_back();
//   code.beforeWrite();
//   static_cast<TREinstanceSimple&>(code).value().string() = "LAB";
//
// Two forms, each a shared strategy object:
//   - unversioned (TREvectorStrategyUnversioned): position i is storage slot i, and every
//     version of the root sees the same children. A vector stays so while its root has one
//     version, while it is version-locked, and until it is written under several versions.
//   - versioned (TREvectorStrategyVersioned): every version sees a list of storage indexes
//     (TREvectorVersions); versions share a list until one of them writes. Children that a
//     version drops stay stored for the others until compaction (versionCompact), and
//     versionReduce keeps one version's children; both may bring the vector back to the
//     unversioned form, the storage first put into the order of the remaining list.
// A versioned vector holds at most 65,536 stored children and lists (16-bit indexes): an
// operation that would need more throws COLerror (code 0x80000100) before it changes anything.
//
// Every change (push_back, insert, remove, pop_back, resize, clear) first calls beforeWrite,
// which marks the root dirty and may switch the vector to the versioned form or give the
// current version a list of its own. Vector listeners (TREeventsInstanceVector) hear what
// happened to the storage, with storage indexes (n: the size before the change; s: the new
// child's storage index):
//
//                      unversioned                         versioned
//   push_back          onVectorChildNew(child, n); onVectorResetCache(0) when the storage
//                      moved                               the same with s
//   insert(i)          onVectorChildNew(child, i); then,   as push_back: the child is
//                      when the storage had room for       stored at the end
//                      slots before, onVectorResetCache(i),
//                      or (0) when it moved
//   remove(i)          onVectorChildBeforeRemove(i);       none (the child stays stored)
//                      onVectorResetCache(i)
//   pop_back           onVectorChildBeforeRemove(n-1);     none
//                      onVectorResetCache(n-1)
//   resize(m)          onVectorResize(n, m)                the same
//   clear              onVectorClear                       the same
//   copy, attachImpl   (attachImpl: uninitialize) onVectorClear; onVectorResize(0, size of the
//                      other); initialize
//   versionCompact,    none                                onVectorChildBeforeRemove(k),
//   versionReduce                                          onVectorResetCache(k) per child
//                                                          removed; onVectorResetCache(0)
//                                                          when the storage is reordered
//
// Children removed, popped, cleared or cut off in the unversioned form are released at once:
// records among them die and leave their root's registry. A failing call raises no event and
// changes nothing.
#pragma once

#include "TREeventDispatcher.h"
#include "TREinstanceSlots.h"
#include "TREinstanceT.h"

#include <memory>

class TREeventsInstanceVector;
class TREvectorStrategy;
struct TREvectorVersions;

class TREinstanceVector : public TREinstanceT<TREtype> {
public:
    static constexpr EClassType ClassType = eVector;

    /// No type, no children, unversioned; outside any tree, unbound, without listeners.
    TREinstanceVector();
    /// The other's locks and type, then copy(other); outside any tree, unbound, without
    /// listeners.
    TREinstanceVector(const TREinstanceVector& other);
    /// The virtual copy of the other vector, unless it is this one.
    TREinstanceVector& operator=(const TREinstanceVector& other);
    /// Forgets the vector listeners without telling them, releases every child, then raises
    /// the disconnect event.
    ~TREinstanceVector() override;

    // Reading.

    /// The number of children the current version sees.
    uint32_t size() const;
    /// The child at the position (the record or vector a slot holds, else the slot). Failed
    /// precondition "Index < m_Size".
    TREinstance& operator[](uint32_t position);
    const TREinstance& operator[](uint32_t position) const;
    /// The number of stored children of all versions.
    uint32_t defaultSize() const;
    /// The child stored at that storage index. Failed precondition "Index < m_Size".
    TREinstance& defaultChild(uint32_t index);
    const TREinstance& defaultChild(uint32_t index) const;
    /// The storage index of the child at the position.
    uint32_t defaultIndex(uint32_t position) const;
    /// The first position whose child is that very instance. Failed precondition "false" when
    /// no child is.
    uint32_t getChildIndex(const TREinstance* pChild) const;
    /// The number of lists of storage indexes: 0 in the unversioned form.
    uint16_t countOfVector() const;
    /// Whether the vector keeps a list of children per version.
    bool isVersioned() const override;
    /// The number of lists; 1 in the unversioned form.
    uint16_t countOfVersion() const override;

    // Changing. Each begins with beforeWrite; a vector without type fails "pType != 0" where a
    // child would be created.

    /// Appends a new child and returns it.
    TREinstance& push_back();
    /// Appends a new child that copies the instance (its virtual copy) and returns it.
    TREinstance& push_back(const TREinstance& instance);
    /// Inserts a new child at the position (which may equal size()) and returns it; the
    /// children from there on move up one place. Failed precondition "Index <= m_Size".
    TREinstance& insert(uint32_t position);
    /// Inserts a new child that copies the instance at the position and returns it.
    TREinstance& insert(const TREinstance& instance, uint32_t position);
    /// Removes the child at the position; the later ones move down one place. Failed
    /// precondition "(Index < m_Size) && (m_Size != 0)".
    void remove(uint32_t position);
    /// Removes the last child. Failed precondition "m_Size > 0".
    void pop_back();
    /// Makes the vector hold that many children: new ones at the end, or the last ones removed.
    void resize(uint32_t newSize);
    /// Removes every child; raises onVectorClear only.
    void clear();
    /// The same as clear.
    void fullClear();
    /// Sets the storage to that many slots without beforeWrite: dropped slots release their
    /// children, every slot from the old size on gets a new child; raises onVectorResize.
    void defaultResize(uint32_t newSize);

    // Listeners.

    /// Registers the listener for the vector events and, as an instance listener, for the
    /// instance events. Failed precondition "pListener != 0".
    void listen(TREeventsInstanceVector* pListener);
    /// Removes every registration of the listener from both lists.
    void unlisten(TREeventsInstanceVector* pListener);
    using TREinstance::listen;
    using TREinstance::unlisten;

    // Instance operations.

    /// eVector.
    EClassType classType() const override;
    /// Every stored child moves into the root with the vector as parent; then the vector.
    void fixup(TRErootInstance* pRoot, TREinstance* pParent) override;
    /// True when the other is a vector of as many children, each equal to this one's at the
    /// same position. Types are not compared.
    bool isEqual(const TREinstance& other) const override;
    /// The same with the children's isIdentityEqual.
    bool isIdentityEqual(const TREinstance& other) const override;
    /// False: a vector is an instance of no type.
    bool isInstanceOf(const TREtype& type) const override;
    /// Takes the other vector's type (or none) and a deep copy of its children. Failed
    /// precondition "Orig.classType() == eVector", nothing changed.
    void copy(const TREinstance& Orig) override;
    /// Takes the other vector's children over (the other keeps empty slots); the type stays.
    /// Failed preconditions "pOrig != 0" and "pOrig->classType() == eVector", nothing changed.
    void attachImpl(TREinstance* pOrig) override;
    /// The child at the position, or null from size() on.
    TREinstance* bindChildIndex(uint32_t position) override;
    /// The first child, in position order, that holds the value under that member name
    /// (TREinstanceComplex::childBindsValue), or null.
    TREinstance* bindChildValue(const COLstring& name, const COLstring& value) override;
    /// False: a vector holds no named members.
    bool bindValue(const COLstring& name, const COLstring& value) override;
    /// Has the relationship add the step that names the child by its position
    /// (getChildIndex, and its failure "false").
    void createReferenceElement(const TREinstance* pChild, TREreference& reference,
                                const TREcppRelationshipReference& relationship) const override;

    // Versions.

    /// beforeWrite with the root's current version. Without a root nothing happens.
    void beforeWrite() override;
    /// Prepares a write in that version (0xFFFF: none in particular). Marks the root dirty;
    /// then, when the root has more than one version and the vector is not version-locked:
    /// switches to the versioned form (every version on list 0, which holds every stored
    /// child in order) and, when the version shares its list with another, gives it a copy of
    /// its own. Without a root nothing happens.
    void beforeWrite(uint16_t version);
    /// Switches an unversioned vector to the versioned form: every version of the root on list
    /// 0, no list made yet. Nothing when versioned already.
    void ensureVersionsInitialized();
    /// Every stored child, in storage order, is told; then the form: a versioned vector gives
    /// the new version the source version's list. Failed precondition
    /// "pThis->pVersions->Version.size() == pThis->root()->countOfVersion()" when the root has
    /// not counted the version (the entry is added all the same).
    void versionAdd(uint16_t sourceVersion) override;
    /// Every stored child is told; then a versioned vector drops the version's entry (its list
    /// stays until compaction). The same size check.
    void versionDelete(uint16_t version) override;
    /// Unversioned: every stored child, from the last down, compacts. Versioned: drops the
    /// children no version sees, merges equal children seen by disjoint versions, drops unused
    /// and duplicate lists, and returns to the unversioned form when one list is left.
    void versionCompact() override;
    /// Unversioned: every stored child keeps only that version. Versioned: only the children
    /// that version sees stay, each reduced, in that version's order, unversioned.
    void versionReduce(uint16_t version) override;
    /// Takes the other vector's versions (of another root) as versions first on. Unversioned:
    /// beforeWrite(0xFFFF); when that switched the form, as versioned; otherwise each stored
    /// child appends the other's child at the same storage index, as far as both have
    /// children. Versioned: the other's children are stored at the end and take their
    /// versions, and the new versions see the other's lists. Failed precondition
    /// "Instance.classType() == eVector".
    void versionAppend(TREinstance& Instance, uint16_t first) override;
    /// The flagged versions take the other vector's children, which move into this vector's
    /// storage. Unversioned: beforeWrite(0xFFFF) and, when that switched the form, as
    /// versioned. Failed precondition "Instance.classType() == eVector".
    void merge(TREinstance& Instance, const COLrefVect<bool>& mask) override;
    /// False unless the other is a vector and this vector in thisVersion sees as many
    /// children as the other in otherVersion, each versionIsEqual to the other's at the same
    /// position.
    bool versionIsEqual(const TREinstance& other, uint16_t thisVersion, uint16_t otherVersion,
                        bool flag) const override;

    // The version tables of the versioned form. On an unversioned vector, and for an index
    // past a table's end, they fail with "Index < m_Size".

    /// The index of the list the version sees.
    uint16_t vectorIndexFromVersion(uint16_t version) const;
    /// Makes the version see that list.
    void setVectorIndexForVersion(uint16_t version, uint16_t list);
    /// The number of entries of the list.
    uint32_t size(uint16_t list) const;
    /// The storage index at that position of the list.
    uint32_t valueIndexFromVectorIndex(uint16_t list, uint32_t position) const;
    /// ensureVersionsInitialized, then appends an empty list. Throws COLerror (code
    /// 0x80000100) when 65,536 lists exist.
    void addVector();
    /// Appends the storage index to the list. Throws COLerror (code 0x80000100) for an index
    /// that 16 bits cannot hold.
    void addVectorValueIndex(uint16_t list, uint32_t index);

protected:
    // The vector events, to the vector listeners in the order of registration.
    void doVectorChildNew(TREinstance& child, uint32_t index);
    void doVectorChildBeforeRemove(uint32_t index);
    void doVectorResize(uint32_t oldSize, uint32_t newSize);
    void doVectorClear();
    void doVectorResetCache(uint32_t index);
    void doVectorChildAfterRemove(uint32_t index) { doVectorResetCache(index); }

private:
    friend class TREvectorStrategy;
    friend class TREvectorStrategyUnversioned;
    friend class TREvectorStrategyVersioned;
    friend class TREvectorCompaction;

    /// Creates the child of the slot with the element type, the vector's root, the vector as
    /// parent and the vector's version lock.
    TREinstance& makeChild(TREinstanceSimple& slot, TREtype& elementType);
    /// Stores a new child of the element type at the end of the storage and raises its events.
    TREinstance& appendChild(TREtype& elementType);
    /// Calls the handler of every vector listener.
    template <class Call>
    void tellVectorListeners(Call call);

    /// The version tables; failed precondition "Index < m_Size" on an unversioned vector.
    TREvectorVersions& versions() const;
    /// The list of the root's current version.
    COLrefVect<uint16_t>& currentList() const;
    /// The list that version sees.
    const COLrefVect<uint16_t>& listOfVersion(uint16_t version) const;
    /// How many children the version sees, and the one at the position: through the version's
    /// list when versioned, the current children otherwise.
    uint32_t sizeInVersion(uint16_t version) const;
    const TREinstance& childInVersion(uint16_t version, uint32_t position) const;
    /// The list of count stored children from storage index first on, in storage order.
    static COLrefVect<uint16_t> storageIndexes(uint32_t first, uint32_t count);
    /// Throws COLerror (code 0x80000100) when a versioned vector would hold more than
    /// 65,536 stored children or lists.
    static void checkVersionedRoom(uint64_t storedChildren, uint64_t lists);
    /// Back to the unversioned form: the storage first takes the order of the list (raising
    /// onVectorResetCache(0) when a child moved), then the version tables are dropped.
    void dropVersions(const COLrefVect<uint16_t>& order);

    TREinstanceSlots Slots;
    TREeventDispatcher VectorListeners;
    std::unique_ptr<TREvectorVersions> pVersions;
    const TREvectorStrategy* pStrategy;
};
