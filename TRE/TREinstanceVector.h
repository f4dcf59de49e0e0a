// TREinstanceVector.h - a node of an instance tree that holds the repeated children of a member.
//
// A member of two or more occurrences is held in its record's slot as a vector (a collection
// variant owns it). The vector's type is its element type: every child is created with it, a
// simple child in the slot itself, a record or vector held by the slot. The children live in
// one storage of slots (TREinstanceSlots) that grows by half; a position counts the children
// the root's current version sees, a storage index the storage. In the unversioned form, the
// only one this build has, the two are the same.
//
//   TREinstanceVector& codes = ...;       // a vector of strings in a tree
//   TREinstance& code = codes.push_back();
//   code.beforeWrite();
//   static_cast<TREinstanceSimple&>(code).value().string() = "LAB";
//
// Every change (push_back, insert, remove, pop_back, resize, clear) first calls beforeWrite,
// which marks the root dirty; when the root has more than one version and the vector is not
// version-locked it throws "Values per version are not built yet." (code 0x80000100) before
// anything changes. Vector listeners (TREeventsInstanceVector) hear what happened to the
// storage, with storage indexes:
//
//   push_back          onVectorChildNew(child, n); onVectorResetCache(0) when the storage moved
//   insert(i)          onVectorChildNew(child, i); then, when the storage had room for slots
//                      before, onVectorResetCache(i), or (0) when it moved
//   remove(i)          onVectorChildBeforeRemove(i); onVectorResetCache(i)
//   pop_back           onVectorChildBeforeRemove(n-1); onVectorResetCache(n-1)
//   resize(m)          onVectorResize(n, m)
//   clear              onVectorClear
//   copy, attachImpl   (attachImpl: uninitialize) onVectorClear; onVectorResize(0, size of the
//                      other); initialize
//
// (n is the size before the change.) Children removed, popped, cleared or cut off are released
// at once: records among them die and leave their root's registry. A failing call raises no
// event and changes nothing.
#pragma once

#include "TREeventDispatcher.h"
#include "TREinstanceSlots.h"
#include "TREinstanceT.h"

class TREeventsInstanceVector;
class TREvectorStrategy;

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
    /// Whether the vector keeps a list of children per version: false in this build.
    bool isVersioned() const override;
    /// 1 in the unversioned form.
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

    /// Marks the root dirty; see the file comment. Without a root nothing happens.
    void beforeWrite() override;
    /// The same for a write in that version (0xFFFF: none in particular).
    void beforeWrite(uint16_t version);
    /// Every stored child, in storage order, is told; then the form.
    void versionAdd(uint16_t sourceVersion) override;
    void versionDelete(uint16_t version) override;
    /// Every stored child, from the last down, compacts.
    void versionCompact() override;
    /// Every stored child keeps only that version.
    void versionReduce(uint16_t version) override;
    /// beforeWrite(0xFFFF), then each stored child appends the other's child at the same
    /// storage index, as far as both have children. Failed precondition
    /// "Instance.classType() == eVector".
    void versionAppend(TREinstance& Instance, uint16_t first) override;
    /// beforeWrite(0xFFFF); one set of children has nothing to merge. Failed precondition
    /// "Instance.classType() == eVector".
    void merge(TREinstance& Instance, const COLrefVect<bool>& mask) override;
    /// False unless the other is a vector of as many children, each versionIsEqual to this
    /// one's at the same position.
    bool versionIsEqual(const TREinstance& other, uint16_t thisVersion, uint16_t otherVersion,
                        bool flag) const override;

protected:
    // The vector events, to the vector listeners in the order of registration.
    void doVectorChildNew(TREinstance& child, uint32_t index);
    void doVectorChildBeforeRemove(uint32_t index);
    void doVectorResize(uint32_t oldSize, uint32_t newSize);
    void doVectorClear();
    void doVectorResetCache(uint32_t index);
    void doVectorChildAfterRemove(uint32_t index) { doVectorResetCache(index); }

private:
    friend class TREvectorStrategyUnversioned;

    /// Creates the child of the slot with the element type, the vector's root, the vector as
    /// parent and the vector's version lock.
    TREinstance& makeChild(TREinstanceSimple& slot, TREtype& elementType);
    /// Calls the handler of every vector listener.
    template <class Call>
    void tellVectorListeners(Call call);

    TREinstanceSlots Slots;
    TREeventDispatcher VectorListeners;
    const TREvectorStrategy* pStrategy;
};
