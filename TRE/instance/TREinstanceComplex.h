// TREinstanceComplex.h - a record: a node of an instance tree with one child slot per member.
//
// A record has a complex type (TREtypeComplex) and one child slot per member of that type,
// base type's members first. Each slot is a simple instance that holds a simple member's value
// itself, or holds a nested record (a member of complex type) or a vector (a member of two or
// more occurrences); member(i) gives that child. The slots are made lazily: a new or newly typed
// record has none until setCountOfMembers, initializeChildren, the member declarations of a
// bound class (the six-argument member) or the first member or countOfMember call make them.
//
//   TREinstanceComplex& client = root.instance();
//   client.setCountOfMembers(2);
//   client.setMember(0, eSimple, stringType, false);          // a value
//   client.setMember(1, eVector, stringType, false);          // a list of values
//
// A root owns its top record, a slot owns the record it holds, and whoever makes a record
// directly owns it. A record may be bound to one program object (TREcppClass) and may carry an
// object id (0: none), under which it is registered with its root together with its type's
// name. Type and member questions go through a shared strategy object: the one for a record
// with one type in every version (TREinstanceComplexUnversioned), or, once its type differs
// between the versions of its root, the one that answers through the type of the root's
// current version (TREinstanceComplexVersioned), with every type held and the slots of its
// own members kept in a version table (TREinstanceComplexVersions).
//
// Events: copy and attachImpl end with onInstanceInitialize, attachImpl tells the source
// onInstanceUninitialize first; disconnect (doDisconnect and destruction) tells the bound
// object, then the bound member field, then the listeners.
#pragma once

#include "TREinstanceSlots.h"
#include "TREinstanceT.h"
#include "TREtypeComplex.h"

#include <cstdint>
#include <memory>

class TREcppClass;
class TREinstanceComplexStrategy;
struct TREinstanceComplexVersions;

class TREinstanceComplex : public TREinstanceT<TREtypeComplex> {
public:
    static constexpr EClassType ClassType = eComplex;

    /// No type, no slots, no bound object, object id 0, outside any tree.
    TREinstanceComplex();
    /// The other's locks and type, then copy(other): deep copies of its slots. Object id 0, no
    /// bound object; outside any tree, without member field or listeners.
    TREinstanceComplex(const TREinstanceComplex& other);
    /// The virtual copy of the other record, unless it is this one. The target keeps its object
    /// id, bound object, member field, listeners and place in the tree.
    TREinstanceComplex& operator=(const TREinstanceComplex& other);
    /// Leaves the root's registry, tells the bound object onInstanceDisconnect, destroys the
    /// slots with every child below them, then tells the member field and the listeners.
    ~TREinstanceComplex() override;

    // Type.

    /// The type. Failed precondition "pType != 0" without one.
    const TREtypeComplex& type() const override;
    TREtypeComplex& type() override;
    /// Gives the record that type; no slot is made, removed or set up while the record has one
    /// type. Another type while the root has more than one version and the record is not
    /// version-locked gives the current version that type: the record becomes versioned, and
    /// a type it has not held yet gets new slots for its own members. A versioned record
    /// always sets the current version's type.
    void setType(TREtypeComplex& newType) override;
    /// Leaves the record without type and version table; the slots stay as they are.
    void clearType() override;
    /// The number of types kept; 0 while the record has one type.
    uint16_t countOfType() const;
    /// The type kept at that type index. Failed precondition "Index < m_Size" past the list
    /// (a record with one type keeps none).
    const TREtypeComplex& type(uint16_t typeIndex) const;
    /// The type index of that version. Failed precondition "Index < m_Size" past the list.
    uint16_t typeIndexFromVersion(uint16_t version) const;
    /// Gives that version the type at that index. Failed precondition "Index < m_Size".
    void setTypeIndexForVersion(uint16_t version, uint16_t typeIndex);
    /// The slot of own member i of the type at that index. Failed precondition "Index < m_Size".
    uint16_t valueIndexFromTypeIndex(uint16_t typeIndex, uint32_t i) const;
    /// Makes the record versioned when it is not: its type and that type's base types get
    /// entries over the slots it has, and every version of the root gets its type. Failed
    /// precondition "pType != 0" without a type (the empty table stays).
    void ensureVersionsInitialized();
    /// ensureChildren, ensureVersionsInitialized, then an entry (and slots) for the type.
    void addType(TREtypeComplex& type);
    /// The index of the type's entry, made when missing, base types first. With reuse the own
    /// members take the slots they have in member order; without, new slots are appended and
    /// set up. Throws COLerror (code 0x80000100) rather than pass 65,535 types or slots.
    uint16_t addTypeIndex(TREtypeComplex& type, bool reuse);
    /// The index of the first entry of that very type, or the number of entries.
    uint16_t findTypeIndex(const TREtypeComplex& type) const;
    /// The slot of member index m (base members first) under the type at that index.
    uint16_t valueIndexOfMember(uint16_t typeIndex, uint16_t m) const;
    /// Whether the slot belongs to the type at that index or one of its base types.
    bool usesValueIndex(uint16_t typeIndex, uint32_t slot) const;

    // Slots and members.

    /// Makes an empty slot list when there is none; the count is a hint only.
    void initChildren(uint16_t count);
    /// initChildren, then the list holds exactly count slots: new slots are empty, slots cut
    /// off are released with their children.
    void setCountOfMembers(uint16_t count);
    /// setCountOfMembers(count), then the slots are set up from the type when their number
    /// differs from the type's member count.
    void initializeChildren(uint16_t count);
    /// Makes the slots follow the type's members: when their number differs from the type's
    /// member count, the list takes that count, the type sets up every member, and the record
    /// is fixed up in its tree again. Slots already matching are left alone.
    void ensureChildren();
    /// The child of member index, made first as a value (maxOccurs 1, simple type), a nested
    /// record (maxOccurs 1, complex type) or a vector (maxOccurs above 1) when the slot does
    /// not hold one yet. The record first gets as many slots as its type has members when it
    /// has none. The child is version-locked when global is set. Name and minOccurs describe
    /// the member and are not needed here.
    TREinstance& member(uint16_t index, const COLstring& name, uint32_t minOccurs, uint32_t maxOccurs,
                        TREtype& memberType, bool global);
    /// The child of slot index (ensureChildren first when there are no slots). Failed
    /// precondition "Index < m_Size".
    TREinstance& member(uint16_t index);
    /// The child of the member of that name (ensureChildren first). Failed precondition
    /// "Index < m_Size" for a name the type does not have.
    TREinstance& member(const COLstring& name);
    /// The same without making slots: failed precondition "pThis->pChildren" when there are
    /// none.
    const TREinstance& member(uint16_t index) const;
    const TREinstance& member(const COLstring& name) const;
    /// Sets slot index up as a child of that class and type with this record's root, this
    /// record as parent and the version lock given (TREinstance::initInstance); returns the
    /// child. Failed precondition "Index < m_Size", nothing changed.
    TREinstance& setMember(uint16_t index, EClassType classType, TREtype& memberType, bool versionLock);
    /// Whether the type (or a base type) has a member of that name.
    bool hasMember(const COLstring& name) const;
    /// The number of slots, made from the type first when there are none.
    uint32_t countOfMember() const;
    /// The child of the member of that name in the type of that type index; with one type the
    /// type index does not matter.
    TREinstance& defaultMember(uint16_t typeIndex, const COLstring& name);
    /// The child of own member ownIndex of the type kept at that type index. Failed
    /// precondition "Index < m_Size" past either list (a record with one type keeps none).
    TREinstance& defaultMember(uint16_t typeIndex, uint32_t ownIndex);
    /// countOfMember as for a record with one type.
    uint32_t defaultCountOfMember() const;
    /// Nothing: a record keeps no value indexes of its own.
    void addMemberValueIndex(uint16_t index, uint32_t valueIndex);

    // Bound object.

    /// The bound program object, or null.
    TREcppClass* cppClass() const { return pCppClass; }
    /// Binds the object (or none, with null). A different object bound before is first
    /// unbound and told onInstanceDisconnect with this record.
    void setCppClass(TREcppClass* pClass);
    /// Unbinds the bound object, which is told onInstanceDisconnect, then the member field and
    /// the listeners are told as for every instance.
    void doDisconnect() override;

    // Object identity.

    /// The object id; 0 for none.
    uint32_t objectId() const { return ObjectId; }
    /// Leaves the root's registry under the old id (when it had one), takes the new id and,
    /// when it is not 0, registers under it: setting 0 only deregisters. Failed preconditions
    /// "root() != 0" (whatever the id), and "pType != 0" for an id other than 0 on a record
    /// without type.
    void setObjectId(uint32_t objectId);
    /// A record without id takes the next id of its type's name from its root. Failed
    /// precondition "root() != 0" then.
    void ensureHasObjectId();
    /// After a merge or append from the source: a record without id takes the source's; one
    /// with another id keeps its own, and the root records that the source's id now means it.
    /// The source leaves its root's registry with id 0, and this record registers.
    void mergeObjectId(TREinstanceComplex& source);
    /// Moves the source's data in. Under a root of one version: the slots take over the
    /// source's slots, the member field is told onInstanceNewClass(pClass); false. Under
    /// several versions: for each slot index i, both records are walked down together through
    /// nested records at that index, where a value is copied and a vector taken over; true.
    bool copyAllInstanceData(TREinstanceComplex& source, TREcppClass* pClass);

    // Instance operations.

    /// eComplex.
    EClassType classType() const override;
    /// Leaves the old root's registry, moves every slot's child under the new root with this
    /// record as parent, takes the root and parent, and registers with the new root (when it
    /// has an object id).
    void fixup(TRErootInstance* pRoot, TREinstance* pParent) override;
    /// Takes the source's type (or none) and a deep copy of each of its slots; a source
    /// without slots empties this record's. Not copied: object id, bound object, member field,
    /// listeners, place in the tree. Failed precondition "Orig.classType() == eComplex",
    /// nothing changed.
    void copy(const TREinstance& Orig) override;
    /// Takes over the source's object id (and its registration) and every slot's child (the
    /// source keeps empty slots); the type stays. Tells the source onInstanceUninitialize
    /// first. Failed preconditions "pOrig != 0" and "pOrig->classType() == eComplex"; and
    /// "root() != 0" when the source or this record is outside a tree.
    void attachImpl(TREinstance* pOrig) override;
    /// False unless the other is a record with as many members, each equal to this one's at
    /// the same index (values, nested records and vectors alike). Types, object ids, bound
    /// objects and listeners are not compared; two records without members are equal.
    bool isEqual(const TREinstance& other) const override;
    /// False unless the other is a record of the same type; then whether every identity
    /// member, in the order of the type's identity list, is identity-equal in both.
    bool isIdentityEqual(const TREinstance& other) const override;
    /// True when the record's type is that complex type or derives from it.
    bool isInstanceOf(const TREtype& type) const override;
    /// Always true; values are compared by isEqual.
    bool operator==(const TREinstanceComplex&) const { return true; }

    // Binding, for the object paths. Each fails the precondition "pChildren" when the record
    // has no slots yet; none of them makes slots.

    /// The child of slot index, or null past the last slot.
    TREinstance* bindChildIndex(uint32_t index) override;
    /// The first child, in slot order, that childBindsValue, or null.
    TREinstance* bindChildValue(const COLstring& name, const COLstring& value) override;
    /// Whether a child of a record or vector holds the value under that member name: a nested
    /// record answers bindValue, but one whose slots are not made yet holds no value and
    /// answers false; values and vectors never match.
    static bool childBindsValue(TREinstance& child, const COLstring& name, const COLstring& value);
    /// Whether this record's simple member of that name holds the value, the text read as that
    /// member's kind of value ("08080" matches the integer 8080). False for an unknown name, a
    /// member holding a record or vector, and a member without value. A text that the member's
    /// kind refuses throws that kind's error.
    bool bindValue(const COLstring& name, const COLstring& value) override;
    /// The name of the member under which the child is held. Failed precondition "false" when
    /// the instance is not a child of this record.
    const char* getChildMemberName(const TREinstance* pChild) const;
    /// Has the relationship add the step that names the child by its member name
    /// (getChildMemberName, and its failures).
    void createReferenceElement(const TREinstance* pChild, TREreference& reference,
                                const TREcppRelationshipReference& relationship) const override;

    // Versions.

    /// Nothing: a record's data is in its children.
    void beforeWrite() override;
    /// Every slot in order is told, then the version table (a record without slots has
    /// nothing to tell). The root counts the version first.
    void versionAdd(uint16_t sourceVersion) override;
    void versionDelete(uint16_t version) override;
    /// Every slot in order is told.
    void versionCompact() override;
    /// A versioned record keeps that version's type and only its slots, in member order, and
    /// becomes unversioned; then every slot is told.
    void versionReduce(uint16_t version) override;
    /// Whether the record keeps a type per version; under a root of several versions it is
    /// made versioned first (failed precondition "pType != 0" without a type).
    bool isVersioned() const override;
    /// 1 while unversioned; else the number of versions the table covers, which is the root's.
    uint16_t countOfVersion() const override;
    /// The other record's versions become versions first on, then its object id is carried
    /// over. Failed precondition "Instance.classType() == eComplex"; an other without slots
    /// gives nothing.
    void versionAppend(TREinstance& Instance, uint16_t first) override;
    /// The versions whose mask entry is true take the other record's data; nothing for a node
    /// that is not a record.
    void merge(TREinstance& other, const COLrefVect<bool>& mask) override;
    /// False unless the other is a record of the same type in those versions (this record's
    /// type of thisVersion when versioned); then every member, or with identityOnly every
    /// identity member, equal in those versions.
    bool versionIsEqual(const TREinstance& other, uint16_t thisVersion, uint16_t otherVersion,
                        bool identityOnly) const override;

private:
    friend class TREinstanceComplexUnversioned;
    friend class TREinstanceComplexVersioned;

    /// The version table; failed precondition "Index < m_Size" without one.
    TREinstanceComplexVersions& versions() const;
    /// Sets up the own slots of the type at that index from its members.
    void setUpOwnMembers(uint16_t typeIndex);

    /// Whether the record has at least one slot.
    bool hasSlots() const { return pChildren && pChildren->size() != 0; }
    /// countOfMember for a record with a type; a record without one has just its slots, so
    /// that new records compare equal instead of failing.
    uint32_t countOfComparedMember() const;
    /// The child of slot index. Failed precondition "Index < m_Size".
    TREinstance& slotChild(uint32_t index) const;
    /// Tells the bound object, which is unbound first, that this record leaves it.
    void releaseCppClass();

    TREcppClass* pCppClass = nullptr;
    std::unique_ptr<TREinstanceSlots> pChildren;
    std::unique_ptr<TREinstanceComplexVersions> pVersions;
    const TREinstanceComplexStrategy* pStrategy;
    uint32_t ObjectId = 0;
};
