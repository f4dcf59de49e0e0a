// TREinstance.h - the base of every node of an instance tree.
//
// A node is a record (TREinstanceComplex), a value (TREinstanceSimple) or a vector
// (TREinstanceVector). Every node knows its parent (null at the top of a tree) and its root
// (TRErootInstance, null outside a tree), may be bound to the member field of a program class
// that stands for it (TREcppMemberBase), keeps its listeners, and carries two flags:
//   - the version lock: a locked node keeps one value for all versions of its root;
//   - the cascade lock: a cascading node passes its version lock on to the children created
//     under it (initInstance).
// Each node class copies, compares, binds and versions itself in its own way; callers reach
// those operations through this base.
//
// Events. doUpdate, doDelete, doDisconnect, doUninitialize and doInitialize tell the bound member
// field first (disconnect unbinds it), then every listener in the order of registration; a
// listener registered during the walk is told in the same walk, and one that unregisters itself
// does not make the next one miss the event. An error thrown by a listener ends the walk and
// reaches the caller. The node itself raises disconnect when it dies; update and delete exist
// for the users of the instances.
#pragma once

#include "TREtype.h"

#include <cstdint>
#include <memory>

class COLstring;
template <class T>
class COLrefVect;
class TREcppMemberBase;
class TREcppRelationshipReference;
class TREeventDispatcher;
class TREeventsInstance;
class TREinstanceSimple;
class TREreference;
class TRErootInstance;

class TREinstance {
public:
    /// No parent, root, member field or listeners; both locks off.
    TREinstance();
    /// The same, inside the given root.
    explicit TREinstance(TRErootInstance* pRoot);
    /// Raises the disconnect event, then frees the listener list. Neither the member field nor
    /// the listeners are deleted or unregistered.
    virtual ~TREinstance();

    // Tree links and flags.

    TREinstance* parent() const { return pParent; }
    TRErootInstance* root() const { return pRoot; }
    bool isVersionLocked() const { return VersionLock; }
    bool isCascadeLock() const { return CascadeLock; }
    /// Takes the other node's two locks. Storage that moves a node's data into another object
    /// (a slot moving inside its array) keeps the locks with the data this way.
    void takeLocks(const TREinstance& other);

    /// Stores root and parent; nothing else. Records and vectors call it from their fixup.
    virtual void fixupBase(TRErootInstance* pRoot, TREinstance* pParent);
    /// Moves the node, and everything below it, into that root under that parent.
    virtual void fixup(TRErootInstance* pRoot, TREinstance* pParent) = 0;
    /// Takes over the source's data (attachImpl), then fixup with this node's own root and
    /// parent, so that what it took over belongs to this node's tree.
    void attach(TREinstance* pSource);

    /// Creates the child of a slot and links it into the tree:
    ///   1. the slot makes itself (eSimple) or a new held record or vector (eComplex, eVector)
    ///      of that type (TREinstanceSimple::initInstance);
    ///   2. the child and the slot get the given root and parent;
    ///   3. the child is version-locked when versionLock is set, or when the parent is both
    ///      version-locked and cascading;
    ///   4. the child cascades when the parent does, or else when the type says so.
    /// Returns the child. The parent is never null: a root record gets its root through fixup.
    /// Throws "Incorrect data type." for another class type, and the slot's preconditions.
    static TREinstance& initInstance(TREinstanceSimple& slot, EClassType classType, TREtype& type,
                                     TRErootInstance* pRoot, TREinstance* pParent, bool versionLock);
    /// The node a slot stands for: the record or vector its value holds, else the slot itself.
    static TREinstance& toInstance(TREinstanceSimple& slot);

    // Member field and listeners.

    /// Binds the member field (or none, with null). A different field bound before is first
    /// told onInstanceDisconnect with this node.
    void setCppMember(TREcppMemberBase* pMember);
    TREcppMemberBase* cppMember() const { return pCppMember; }
    /// Registers the listener; the list is made on the first call. Failed precondition
    /// "pListener != 0".
    void listen(TREeventsInstance* pListener);
    /// Removes every registration of the listener. A node without a list stays without one.
    /// Failed precondition "pListener != 0" when there is a list.
    void unlisten(TREeventsInstance* pListener);
    /// The listener list, or null before the first listen.
    const TREeventDispatcher* eventDispatcher() const { return pDispatcher.get(); }

    void doUpdate();
    void doDelete();
    /// Also unbinds the member field, which forgets this node when told. Records override it
    /// to tell their children as well.
    virtual void doDisconnect();
    void doUninitialize();
    void doInitialize();

    // What every node class answers for itself.

    virtual EClassType classType() const = 0;
    /// True when the other node holds equal data.
    virtual bool isEqual(const TREinstance& other) const = 0;
    /// True when the other node denotes the same thing (records: equal identity members).
    virtual bool isIdentityEqual(const TREinstance& other) const = 0;
    /// True when the node's type is that type (records: or derived from it).
    virtual bool isInstanceOf(const TREtype& type) const = 0;
    /// Makes this node a deep copy of the source node.
    virtual void copy(const TREinstance& source) = 0;
    /// The child at that index, or null; values throw.
    virtual TREinstance* bindChildIndex(uint32_t index) = 0;
    /// The child whose member of that name holds that value, or null; values throw.
    virtual TREinstance* bindChildValue(const COLstring& name, const COLstring& value) = 0;
    /// Whether the node holds that value under that member name.
    virtual bool bindValue(const COLstring& name, const COLstring& value) = 0;
    /// Has the relationship add to the path the step that names the child.
    virtual void createReferenceElement(const TREinstance* pChild, TREreference& reference,
                                        const TREcppRelationshipReference& relationship) const = 0;
    /// Receives the versions of the other node (of another root) from version first on.
    virtual void versionAppend(TREinstance& other, uint16_t first) = 0;
    /// Appends a version that shares the data of the source version.
    virtual void versionAdd(uint16_t sourceVersion) = 0;
    /// Drops the data of that version; later versions move down by one.
    virtual void versionDelete(uint16_t version) = 0;
    /// Called before the node's data is written in the current version.
    virtual void beforeWrite() = 0;
    /// Whether the node keeps data per version. False here.
    virtual bool isVersioned() const;
    /// The number of versions the node keeps data for.
    virtual uint16_t countOfVersion() const = 0;
    /// Drops duplicate per-version data.
    virtual void versionCompact() = 0;
    /// Keeps only the data of that version, for every version.
    virtual void versionReduce(uint16_t version) = 0;
    /// Takes the other node's data for the versions whose mask entry is true.
    virtual void merge(TREinstance& other, const COLrefVect<bool>& mask) = 0;
    /// Whether this node's data in thisVersion equals the other's in otherVersion.
    virtual bool versionIsEqual(const TREinstance& other, uint16_t thisVersion, uint16_t otherVersion,
                                bool flag) const = 0;
    /// The node's type (a vector's element type). Failed precondition "pType != 0" without one.
    virtual const TREtype& getType() const = 0;
    virtual TREtype& getType() = 0;
    /// Takes over the source's data, leaving the source empty where the node class says so.
    virtual void attachImpl(TREinstance* pSource) = 0;

protected:
    /// Copies the two locks only: the copy is outside any tree, unbound and without listeners.
    TREinstance(const TREinstance& other);
    /// Changes nothing: a node keeps its place, member field and listeners.
    TREinstance& operator=(const TREinstance& other);

    /// The start of a node's beforeWrite: marks the root dirty (without a root nothing
    /// happens). True when the write may need data of the version's own: the root has more
    /// than one version and the node is not version-locked.
    bool prepareWrite();
    /// Whether another version's entry in a version table holds the same index as that
    /// version's: the version must then not write the data it points at in place.
    static bool isEntryShared(const COLrefVect<uint16_t>& entries, uint16_t version);

private:
    /// Tells the member field, then the listeners, in order; see the file comment.
    void raise(void (TREeventsInstance::*handler)(TREinstance*));
    /// The listeners' part of raise.
    void tellListeners(void (TREeventsInstance::*handler)(TREinstance*));

    std::unique_ptr<TREeventDispatcher> pDispatcher;
    TREcppMemberBase* pCppMember = nullptr;
    TREinstance* pParent = nullptr;
    TRErootInstance* pRoot = nullptr;
    bool VersionLock = false;
    bool CascadeLock = false;
};
