// TREinstanceComplex.cpp - a record: a node of an instance tree with one child slot per member.
#include "TREinstanceComplex.h"

#include "TREcppClass.h"
#include "TREcppMemberBase.h"
#include "TREcppRelationshipReference.h"
#include "TREinstanceComplexUnversioned.h"
#include "TREinstanceComplexVersioned.h"
#include "TREinstanceComplexVersions.h"
#include "TRErootInstance.h"
#include "TREtypeComplexMember.h"

// Keeps a record's member values in pChildren, one slot per member, and passes questions about
// type and member access to pStrategy. A record starts with the unversioned strategy and one type
// of its own. ensureVersionsInitialized switches it to the versioned one, where
// pVersions->Versions maps a version to a type entry and that entry maps the type's own members to
// slots; clearType and versionReduce switch back. pStrategy and pVersions have to change together.
// A nonzero ObjectId means the record is registered with its root, so code that changes the id,
// the root or the owner unregisters first and registers again afterwards.
TREinstanceComplex::TREinstanceComplex() : pStrategy(&TREinstanceComplexUnversioned::instance()) {}

TREinstanceComplex::TREinstanceComplex(const TREinstanceComplex& other)
    : TREinstanceT<TREtypeComplex>(other), pStrategy(&TREinstanceComplexUnversioned::instance()) {
    // With no root yet, copy builds the slots outside any tree; a later fixup gives them one.
    copy(other);
}

// Replaces type and member values through copy, which leaves ObjectId as it is, so the target
// stays registered under its own id.
TREinstanceComplex& TREinstanceComplex::operator=(const TREinstanceComplex& other) {
    if (&other != this) {
        copy(other);
    }
    return *this;
}

TREinstanceComplex::~TREinstanceComplex() {
    // A destructor must not throw: without a type the record was never registered.
    if (ObjectId != 0 && root() && hasType()) {
        // Must come first, while the id, the type and the root by which the record was registered
        // are still there.
        root()->removeInstance(this);
    }
    // When the base destructor raises disconnect, the override in this class can no longer be
    // reached, so the bound class has to be told here.
    releaseCppClass();
    // The slots go while the rest of the record still exists, because their disconnect events may
    // lead listeners back here through parent().
    pChildren.reset();
}

const TREtypeComplex& TREinstanceComplex::type() const { return pStrategy->type(*this); }

TREtypeComplex& TREinstanceComplex::type() { return pStrategy->type(*this); }

void TREinstanceComplex::setType(TREtypeComplex& newType) { pStrategy->setType(*this, newType); }

// Leaves the slots alone; copy sizes or empties them afterwards. The strategy is switched before
// the tables go, so the versioned one is never left in charge without them.
void TREinstanceComplex::clearType() {
    pStrategy = &TREinstanceComplexUnversioned::instance();
    pVersions.reset();
    TREinstanceT<TREtypeComplex>::clearType();
}

// Counts entries in the type table, so a record that has a type but no version tables answers 0.
uint16_t TREinstanceComplex::countOfType() const {
    return pVersions ? static_cast<uint16_t>(pVersions->Types.size()) : 0;
}

TREinstanceComplexVersions& TREinstanceComplex::versions() const {
    COL_PRECONDITION_TEXT(pVersions != nullptr, "Index < m_Size");
    return *pVersions;
}

// Takes a position in the type table, not a version; typeIndexFromVersion turns a version into
// one.
const TREtypeComplex& TREinstanceComplex::type(uint16_t typeIndex) const {
    return *versions().Types[typeIndex].pType;
}

uint16_t TREinstanceComplex::typeIndexFromVersion(uint16_t version) const {
    return versions().Versions[version];
}

void TREinstanceComplex::setTypeIndexForVersion(uint16_t version, uint16_t typeIndex) {
    versions().Versions[version] = typeIndex;
}

// Here i counts only the members the type declares itself. For an index that includes inherited
// members use valueIndexOfMember.
uint16_t TREinstanceComplex::valueIndexFromTypeIndex(uint16_t typeIndex, uint32_t i) const {
    return versions().Types[typeIndex].ValueIndexes[i];
}

// Does nothing once the tables exist. Otherwise the present type becomes the first type of the
// table, after its base types, and every version is pointed at it. A record without a type fails
// the precondition.
void TREinstanceComplex::ensureVersionsInitialized() {
    if (pVersions) {
        return;
    }
    pVersions = std::make_unique<TREinstanceComplexVersions>();
    pStrategy = &TREinstanceComplexVersioned::instance();
    COL_PRECONDITION_TEXT(hasType(), "pType != 0");
    // Asks the base class for the type, since type() would now go to the versioned strategy while
    // Versions is still empty. With reuse set, the entries describe the slot layout the record
    // already has.
    const uint16_t typeIndex = addTypeIndex(TREinstanceT<TREtypeComplex>::type(), true);
    // A record outside a tree counts as having one version. Under a root with 3 versions and a
    // type without a base, Versions becomes 0, 0, 0.
    const uint16_t count = root() ? root()->countOfVersion() : 1;
    pVersions->Versions.resize(count);
    for (uint16_t v = 0; v < count; ++v) {
        pVersions->Versions[v] = typeIndex;
    }
}

void TREinstanceComplex::addType(TREtypeComplex& newType) {
    // The present type's slots must exist before the new ones are appended. Otherwise
    // pChildren->size() could be 0 and the new type would be given slots that belong to the first
    // one.
    pStrategy->ensureChildren(*this);
    ensureVersionsInitialized();
    addTypeIndex(newType, false);
}

// Returns the table position of the type, adding it and its missing base types, base first. With
// reuse the entry is laid over the slots in member order; without it new slots are appended and
// filled. A type already in the table keeps its entry and slots, so types with a common base share
// that base's slots.
uint16_t TREinstanceComplex::addTypeIndex(TREtypeComplex& newType, bool reuse) {
    const uint16_t baseIndex = newType.hasBaseType() ? addTypeIndex(newType.baseType(), reuse) : 0;
    // Searched after the recursion, which may itself have lengthened the table.
    const uint16_t found = findTypeIndex(newType);
    COLrefVect<TREinstanceComplexTypeEntry>& types = versions().Types;
    if (found < types.size()) {
        return found;
    }
    const uint16_t own = newType.countOfOwnMember();
    const uint16_t baseCount = newType.countOfBaseMember();
    initChildren(own);
    // With reuse, a type with 2 inherited and 3 own members gets slots 2 to 4, its base 0 and 1.
    // If a type with 2 own members and no base is then added without reuse, size() is 5 and it
    // gets slots 5 and 6.
    const uint32_t start = reuse ? baseCount : pChildren->size();
    if (types.size() >= TREinstanceComplexVersions::MaxEntries ||
        start + own > TREinstanceComplexVersions::MaxEntries) {
        // A wrapped 16-bit index would alias another type's entry or slot.
        throw COLerror("Cannot add a type: a record holds at most 65535 types and 65535 slots.", __LINE__,
                       __FILE__, COL_ERROR_GENERAL);
    }
    TREinstanceComplexTypeEntry entry;
    entry.pType = &newType;
    // Stays 0 for a type without a base, which is also a valid position, so readers check
    // countOfBaseMember before following it.
    entry.BaseTypeIndex = baseIndex;
    for (uint16_t j = 0; j < own; ++j) {
        entry.ValueIndexes.push_back(static_cast<uint16_t>(start + j));
    }
    types.push_back(entry);
    const auto typeIndex = static_cast<uint16_t>(types.size() - 1);
    if (!reuse) {
        // The slots must exist before setUpOwnMembers, because setMember rejects an index beyond
        // the end. The entry must be in the table too, as it is read from there.
        pChildren->resize(start + own);
        setUpOwnMembers(typeIndex);
    }
    return typeIndex;
}

// Creates the nodes for the members the type declares itself; inherited ones were set up with the
// base type's entry.
void TREinstanceComplex::setUpOwnMembers(uint16_t typeIndex) {
    const TREinstanceComplexTypeEntry& entry = versions().Types[typeIndex];
    TREtypeComplex& entryType = *entry.pType;
    const uint16_t base = entryType.countOfBaseMember();
    for (uint32_t j = 0; j < entry.ValueIndexes.size(); ++j) {
        TREtypeComplexMember& m = entryType.member(static_cast<uint16_t>(base + j));
        TREtype& memberType = m.type();
        // A member that may occur more than once becomes a vector with the member's type as
        // element type. A global member is version-locked, so it holds one value for all versions.
        setMember(entry.ValueIndexes[j], m.maxOccurs() > 1 ? eVector : memberType.classType(), memberType,
                  m.isGlobal());
    }
}

// Compares addresses, not names. Returns the table size when the type is absent, so callers must
// test the result against size().
uint16_t TREinstanceComplex::findTypeIndex(const TREtypeComplex& wanted) const {
    const COLrefVect<TREinstanceComplexTypeEntry>& types = versions().Types;
    for (uint32_t i = 0; i < types.size(); ++i) {
        if (types[i].pType == &wanted) {
            return static_cast<uint16_t>(i);
        }
    }
    return static_cast<uint16_t>(types.size());
}

// Turns a member index that counts inherited members first into a slot index. With 2 base members
// and own slots 5 and 6, member 3 is ValueIndexes[1], slot 6, while member 1 is looked up in the
// base entry.
uint16_t TREinstanceComplex::valueIndexOfMember(uint16_t typeIndex, uint16_t m) const {
    const TREinstanceComplexTypeEntry& entry = versions().Types[typeIndex];
    const uint16_t base = entry.pType->countOfBaseMember();
    if (m < base) {
        return valueIndexOfMember(entry.BaseTypeIndex, m);
    }
    return entry.ValueIndexes[m - base];
}

bool TREinstanceComplex::usesValueIndex(uint16_t typeIndex, uint32_t slot) const {
    const TREinstanceComplexTypeEntry& entry = versions().Types[typeIndex];
    const COLrefVect<uint16_t>& own = entry.ValueIndexes;
    // Testing the two ends is enough because addTypeIndex hands out one unbroken run of slots per
    // type; a type without own members has no run to test.
    if (own.size() > 0 && slot >= own[0] && slot <= own[own.size() - 1]) {
        return true;
    }
    return entry.pType->countOfBaseMember() > 0 && usesValueIndex(entry.BaseTypeIndex, slot);
}

void TREinstanceComplex::initChildren(uint16_t) {
    if (!pChildren) {
        pChildren = std::make_unique<TREinstanceSlots>(*this);
    }
}

void TREinstanceComplex::setCountOfMembers(uint16_t count) {
    initChildren(count);
    pChildren->resize(count);
}

void TREinstanceComplex::initializeChildren(uint16_t count) {
    setCountOfMembers(count);
    pStrategy->ensureChildren(*this);
}

void TREinstanceComplex::ensureChildren() { pStrategy->ensureChildren(*this); }

// How an index or name leads to a slot depends on whether the record is versioned, so all the
// member overloads leave it to the strategy.
TREinstance& TREinstanceComplex::member(uint16_t index, const COLstring& name, uint32_t minOccurs,
                                        uint32_t maxOccurs, TREtype& memberType, bool global) {
    return pStrategy->member(*this, index, name, minOccurs, maxOccurs, memberType, global);
}

TREinstance& TREinstanceComplex::member(uint16_t index) { return pStrategy->member(*this, index); }

TREinstance& TREinstanceComplex::member(const COLstring& name) { return pStrategy->member(*this, name); }

const TREinstance& TREinstanceComplex::member(uint16_t index) const {
    return pStrategy->member(*this, index);
}

const TREinstance& TREinstanceComplex::member(const COLstring& name) const {
    return pStrategy->member(*this, name);
}

// Needs the slot to exist already, and gives the new node this record as parent and this record's
// root.
TREinstance& TREinstanceComplex::setMember(uint16_t index, EClassType classType, TREtype& memberType,
                                           bool versionLock) {
    COL_PRECONDITION_TEXT(pChildren && index < pChildren->size(), "Index < m_Size");
    return initInstance((*pChildren)[index], classType, memberType, root(), this, versionLock);
}

// 0xFFFF is what memberIndex returns for an unknown name.
bool TREinstanceComplex::hasMember(const COLstring& name) const { return type().memberIndex(name) != 0xFFFF; }

uint32_t TREinstanceComplex::countOfMember() const {
    // Slots made on first request are not a visible change of the record.
    return pStrategy->countOfMember(const_cast<TREinstanceComplex&>(*this));
}

TREinstance& TREinstanceComplex::defaultMember(uint16_t typeIndex, const COLstring& name) {
    return pStrategy->defaultMember(*this, typeIndex, name);
}

TREinstance& TREinstanceComplex::defaultMember(uint16_t typeIndex, uint32_t ownIndex) {
    return slotChild(valueIndexFromTypeIndex(typeIndex, ownIndex));
}

// Asks the unversioned strategy even when the record is versioned.
uint32_t TREinstanceComplex::defaultCountOfMember() const {
    return TREinstanceComplexUnversioned::instance().countOfMember(const_cast<TREinstanceComplex&>(*this));
}

void TREinstanceComplex::addMemberValueIndex(uint16_t, uint32_t) {}

void TREinstanceComplex::setCppClass(TREcppClass* pClass) {
    if (pCppClass != pClass) {
        // The old class is told before the new one is stored; binding the same class again tells
        // nobody.
        releaseCppClass();
    }
    pCppClass = pClass;
}

void TREinstanceComplex::doDisconnect() {
    // The bound class is released before the member field and the listeners hear of the event.
    releaseCppClass();
    TREinstance::doDisconnect();
}

// Zero means no id, so passing 0 only unregisters. A root is required even then.
void TREinstanceComplex::setObjectId(uint32_t objectId) {
    TRErootInstance* pRoot = root();
    COL_PRECONDITION(root() != 0);
    if (objectId != 0) {
        // Registered under its type's name: fails "pType != 0" before anything changes.
        (void)getType();
    }
    if (ObjectId != 0) {
        // The root is handed only the record, so this must happen while ObjectId still holds the
        // registered id.
        pRoot->removeInstance(this);
    }
    ObjectId = objectId;
    if (ObjectId != 0) {
        pRoot->addInstance(this);
    }
}

void TREinstanceComplex::ensureHasObjectId() {
    if (ObjectId == 0) {
        COL_PRECONDITION(root() != 0);
        // The new id is requested under the type's name, so a record without an id needs both a
        // root and a type here.
        setObjectId(root()->nextObjectId(type().name()));
    }
}

EClassType TREinstanceComplex::classType() const { return ClassType; }

void TREinstanceComplex::fixup(TRErootInstance* pRoot, TREinstance* pParent) {
    if (ObjectId != 0 && root()) {
        // Must run while root() still returns the old root; the record is added to the new one
        // only after fixupBase has stored it. With a null pRoot the id is kept but registered
        // nowhere.
        root()->removeInstance(this);
    }
    if (pChildren) {
        for (uint32_t i = 0; i < pChildren->size(); ++i) {
            (*pChildren)[i].fixup(pRoot, this);
        }
    }
    fixupBase(pRoot, pParent);
    if (ObjectId != 0 && pRoot) {
        pRoot->addInstance(this);
    }
}

// Takes the source's type first, then its slots one by one. ObjectId is not copied, since it
// identifies the one registered record.
void TREinstanceComplex::copy(const TREinstance& Orig) {
    COL_PRECONDITION(Orig.classType() == eComplex);
    if (&Orig == this) {
        return;
    }
    const TREinstanceComplex& source = static_cast<const TREinstanceComplex&>(Orig);
    if (source.hasType()) {
        setType(const_cast<TREtypeComplex&>(source.type()));
    } else {
        clearType();
    }
    if (source.pChildren) {
        const uint32_t count = source.pChildren->size();
        initChildren(static_cast<uint16_t>(count));
        pChildren->resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            TREinstanceSimple& slot = (*pChildren)[i];
            // A record or vector made in the slot by the copy is born in this tree.
            slot.fixupBase(root(), this);
            slot.copy((*source.pChildren)[i]);
        }
    } else if (pChildren) {
        pChildren->resize(0);
    }
    // Raised last, so that listeners find the type and all values in place.
    doInitialize();
}

// Moves the id and the slot contents out of the source, but not its type: for a nonzero id this
// record must already have one. Both records need a root because setObjectId demands it. Tree
// links are left to the caller, as attach does with fixup.
void TREinstanceComplex::attachImpl(TREinstance* pOrig) {
    COL_PRECONDITION(pOrig != 0);
    COL_PRECONDITION(pOrig->classType() == eComplex);
    if (pOrig == this) {
        return;
    }
    TREinstanceComplex& source = static_cast<TREinstanceComplex&>(*pOrig);
    source.doUninitialize();
    const uint32_t id = source.ObjectId;
    // The source gives up the id before this record takes it, so that two records under one root
    // never hold it together.
    source.setObjectId(0);
    setObjectId(id);
    if (source.pChildren) {
        const uint32_t count = source.pChildren->size();
        initChildren(static_cast<uint16_t>(count));
        // Emptying first replaces the old slots with fresh ones instead of attaching into slots
        // that still hold data.
        pChildren->resize(0);
        pChildren->resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            (*pChildren)[i].attachImpl(&(*source.pChildren)[i]);
        }
    } else if (pChildren) {
        pChildren->resize(0);
    }
    doInitialize();
}

bool TREinstanceComplex::isEqual(const TREinstance& other) const {
    if (other.classType() != eComplex) {
        return false;
    }
    // Values only: records of different types with equal members are equal.
    const TREinstanceComplex& record = static_cast<const TREinstanceComplex&>(other);
    const uint32_t count = countOfComparedMember();
    if (record.countOfComparedMember() != count) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t index = static_cast<uint16_t>(i);
        if (!member(index).isEqual(record.member(index))) {
            return false;
        }
    }
    return true;
}

bool TREinstanceComplex::isIdentityEqual(const TREinstance& other) const {
    if (other.classType() != eComplex) {
        return false;
    }
    const TREinstanceComplex& record = static_cast<const TREinstanceComplex&>(other);
    // Both must have exactly the same type; a derived type does not match its base.
    if (!hasType() || !record.hasType() || &type() != &record.type()) {
        return false;
    }
    const TREtypeComplex& recordType = type();
    // A type without identity members makes this loop empty, so any two records of that type count
    // as identical.
    for (uint16_t i = 0; i < recordType.countOfIdentity(); ++i) {
        const uint16_t index = recordType.identity(i);
        // Slots made on first request are not a visible change of either record.
        TREinstance& mine = const_cast<TREinstanceComplex*>(this)->member(index);
        TREinstance& theirs = const_cast<TREinstanceComplex&>(record).member(index);
        if (!mine.isIdentityEqual(theirs)) {
            return false;
        }
    }
    return true;
}

bool TREinstanceComplex::isInstanceOf(const TREtype& Type) const {
    if (Type.classType() != eComplex || !hasType()) {
        return false;
    }
    // Climbs from the record's own type through its bases, comparing addresses. The loop ends only
    // by its returns, and baseType() is asked for only after hasBaseType() said yes.
    for (const TREtypeComplex* pType = &type();; pType = &pType->baseType()) {
        if (pType == &Type) {
            return true;
        }
        if (!pType->hasBaseType()) {
            return false;
        }
    }
}

TREinstance* TREinstanceComplex::bindChildIndex(uint32_t index) {
    COL_PRECONDITION_TEXT(hasSlots(), "pChildren");
    // An index past the end is an ordinary miss and gives null, but a record without slots fails
    // the precondition above.
    return index < pChildren->size() ? &slotChild(index) : nullptr;
}

// The name is looked up inside each child, not in this record, and the first matching child wins.
TREinstance* TREinstanceComplex::bindChildValue(const COLstring& name, const COLstring& value) {
    COL_PRECONDITION_TEXT(hasSlots(), "pChildren");
    for (uint32_t i = 0; i < pChildren->size(); ++i) {
        TREinstance& child = slotChild(i);
        if (childBindsValue(child, name, value)) {
            return &child;
        }
    }
    return nullptr;
}

bool TREinstanceComplex::bindValue(const COLstring& name, const COLstring& value) {
    COL_PRECONDITION_TEXT(hasSlots(), "pChildren");
    const uint16_t index = type().memberIndex(name);
    // Covers an unknown name as well: memberIndex then gives 0xFFFF, which is beyond the last slot
    // a record can have.
    if (index >= pChildren->size()) {
        return false;
    }
    const TREinstance& child = slotChild(index);
    if (child.classType() != eSimple) {
        return false;
    }
    const TREvariant& current = static_cast<const TREinstanceSimple&>(child).value();
    // A member that holds no value has no type to read the text in, and matches nothing.
    if (current.baseType() == TREvariantTypeEnum::eNull) {
        return false;
    }
    // The text is read as the member's own kind of value: "08080" matches the integer 8080.
    TREvariant wanted;
    wanted.fromString(value, current.baseType());
    return current == wanted;
}

bool TREinstanceComplex::childBindsValue(TREinstance& child, const COLstring& name, const COLstring& value) {
    // Slots are made on demand: a nested record without them holds no value to match yet.
    if (child.classType() == eComplex && !static_cast<TREinstanceComplex&>(child).hasSlots()) {
        // Without this test, one nested record without slots would fail the precondition in its
        // bindValue and end the whole search.
        return false;
    }
    return child.bindValue(name, value);
}

const char* TREinstanceComplex::getChildMemberName(const TREinstance* pChild) const {
    COL_PRECONDITION_TEXT(hasSlots(), "pChildren");
    for (uint32_t i = 0; i < pChildren->size(); ++i) {
        // Compares with the node the slot stands for, so a nested record or vector is found by its
        // own address, not by that of its slot. A pointer that is no child fails the precondition
        // below.
        if (&slotChild(i) == pChild) {
            return type().member(static_cast<uint16_t>(i)).name().c_str();
        }
    }
    COL_PRECONDITION(false);
    return "";
}

void TREinstanceComplex::createReferenceElement(const TREinstance* pChild, TREreference& reference,
                                                const TREcppRelationshipReference& relationship) const {
    const COLstring name = getChildMemberName(pChild);
    relationship.addMemberStep(pChild, reference, name);
}

// Nothing to prepare at this level: the values lie in the slots, which are nodes with a
// beforeWrite of their own.
void TREinstanceComplex::beforeWrite() {}

void TREinstanceComplex::versionAdd(uint16_t sourceVersion) {
    if (!pChildren) {
        return;
    }
    for (uint32_t i = 0; i < pChildren->size(); ++i) {
        (*pChildren)[i].versionAdd(sourceVersion);
    }
    // The slots have gained the version before the strategy deals with the record itself. A record
    // without slots skips both.
    pStrategy->versionAdd(*this, sourceVersion);
}

void TREinstanceComplex::versionDelete(uint16_t version) {
    if (!pChildren) {
        return;
    }
    for (uint32_t i = 0; i < pChildren->size(); ++i) {
        (*pChildren)[i].versionDelete(version);
    }
    pStrategy->versionDelete(*this, version);
}

void TREinstanceComplex::versionCompact() {
    if (pChildren) {
        for (uint32_t i = 0; i < pChildren->size(); ++i) {
            (*pChildren)[i].versionCompact();
        }
    }
}

// Makes the record unversioned again, with the type it had in that version. Slots that only other
// types used are dropped, then the remaining ones reduce their own data.
void TREinstanceComplex::versionReduce(uint16_t version) {
    if (!pChildren) {
        return;
    }
    if (pVersions) {
        const uint16_t typeIndex = pVersions->Versions[version];
        // Runs from the last slot down, so a removal shifts only slots already checked. If the
        // kept type has no base and owns slots 2 to 4 of 5, slots 1 and 0 go and its members end
        // up at 0 to 2, matching their member indexes.
        for (uint32_t slot = pChildren->size(); slot-- > 0;) {
            if (!usesValueIndex(typeIndex, slot)) {
                pChildren->remove(slot);
            }
        }
        // Read from the table before the table is released on the next line.
        TREinstanceT<TREtypeComplex>::setType(*pVersions->Types[typeIndex].pType);
        pVersions.reset();
        pStrategy = &TREinstanceComplexUnversioned::instance();
    }
    for (uint32_t i = 0; i < pChildren->size(); ++i) {
        (*pChildren)[i].versionReduce(version);
    }
}

// Not a pure question: under a root with several versions it builds the tables, which fails for a
// record without a type. Once built, they keep the answer true even if the root returns to one
// version.
bool TREinstanceComplex::isVersioned() const {
    if (root() && root()->countOfVersion() > 1) {
        // Asking under several versions makes the record versioned.
        const_cast<TREinstanceComplex*>(this)->ensureVersionsInitialized();
    }
    return pVersions != nullptr;
}

uint16_t TREinstanceComplex::countOfVersion() const {
    return pVersions ? static_cast<uint16_t>(pVersions->Versions.size()) : 1;
}

void TREinstanceComplex::versionAppend(TREinstance& Instance, uint16_t first) {
    COL_PRECONDITION(Instance.classType() == eComplex);
    TREinstanceComplex& source = static_cast<TREinstanceComplex&>(Instance);
    // A source without slots contributes nothing, and its ObjectId is not merged either.
    if (!source.hasSlots()) {
        return;
    }
    pStrategy->versionAppend(*this, source, first);
    mergeObjectId(source);
}

// A node of another class is ignored without an error.
void TREinstanceComplex::merge(TREinstance& other, const COLrefVect<bool>& mask) {
    if (other.classType() == eComplex) {
        pStrategy->merge(*this, static_cast<TREinstanceComplex&>(other), mask);
    }
}

bool TREinstanceComplex::versionIsEqual(const TREinstance& other, uint16_t thisVersion, uint16_t otherVersion,
                                        bool identityOnly) const {
    if (other.classType() != eComplex) {
        return false;
    }
    const TREinstanceComplex& record = static_cast<const TREinstanceComplex&>(other);
    // Types are compared as they were in the two versions asked about, and must be the same type
    // object before any member is looked at.
    const TREtypeComplex& mine = pVersions ? type(typeIndexFromVersion(thisVersion)) : type();
    const TREtypeComplex& theirs =
        record.isVersioned() ? record.type(record.typeIndexFromVersion(otherVersion)) : record.type();
    if (&mine != &theirs) {
        return false;
    }
    // Slots made on first request are not a visible change of the record.
    pStrategy->ensureChildren(const_cast<TREinstanceComplex&>(*this));
    const uint32_t count = identityOnly ? mine.countOfIdentity() : record.countOfMember();
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t m = identityOnly ? mine.identity(static_cast<uint16_t>(i)) : static_cast<uint16_t>(i);
        // The flag is not handed down: even when only identity members are compared here, each of
        // them is compared in full.
        if (!member(m).versionIsEqual(record.member(m), thisVersion, otherVersion, false)) {
            return false;
        }
    }
    return true;
}

// Leaves one id for two records that became one. A record without an id adopts the source's;
// otherwise its own stays. With 4 here and 9 in the source, the root is told that 9 became 4, and
// the source ends with 0.
void TREinstanceComplex::mergeObjectId(TREinstanceComplex& source) {
    if (source.ObjectId == 0) {
        return;
    }
    if (ObjectId == 0) {
        ObjectId = source.ObjectId;
    } else if (ObjectId != source.ObjectId && root()) {
        root()->mergedInstance(type().name(), source.ObjectId, ObjectId);
    }
    if (source.root() && source.hasType()) {
        // Unregistered before the id is cleared below, while the record still carries the id it
        // was registered with.
        source.root()->removeInstance(&source);
    }
    source.ObjectId = 0;
    if (root()) {
        root()->addInstance(this);
    }
}

namespace {

/// Walks both records down through nested records at that one slot index: a value found there
/// is copied, a vector taken over.
void copyAtIndex(TREinstanceComplex& target, TREinstanceComplex& source, uint16_t index) {
    if (index >= target.countOfMember() || index >= source.countOfMember()) {
        return;
    }
    TREinstance& mine = target.member(index);
    TREinstance& theirs = source.member(index);
    // Nodes of different kinds have no common form to copy, so the target keeps what it has.
    if (mine.classType() != theirs.classType()) {
        return;
    }
    switch (mine.classType()) {
    case eComplex:
        copyAtIndex(static_cast<TREinstanceComplex&>(mine), static_cast<TREinstanceComplex&>(theirs), index);
        break;
    case eVector:
        mine.attachImpl(&theirs);
        break;
    default:
        mine.copy(theirs);
    }
}

} // namespace

// Returns true when the data was copied into the existing members and false when the source's
// slots were taken over.
bool TREinstanceComplex::copyAllInstanceData(TREinstanceComplex& source, TREcppClass* pClass) {
    const uint32_t count = source.pChildren ? source.pChildren->size() : 0;
    // Under several versions the slots also hold the data of the other versions, so they are kept
    // and written into rather than replaced.
    if (root() && root()->countOfVersion() > 1) {
        for (uint32_t i = 0; i < count; ++i) {
            copyAtIndex(*this, source, static_cast<uint16_t>(i));
        }
        return true;
    }
    initChildren(static_cast<uint16_t>(count));
    pChildren->resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        TREinstanceSimple& slot = (*pChildren)[i];
        slot.attachImpl(&(*source.pChildren)[i]);
        // What the slot took over still points to the source's tree until this gives it the root
        // and parent of this one.
        slot.fixup(root(), this);
    }
    if (TREcppMemberBase* pMember = cppMember()) {
        pMember->onInstanceNewClass(pClass);
    }
    return false;
}

// Without a type there is no member list to count, so the bare slots are counted.
uint32_t TREinstanceComplex::countOfComparedMember() const {
    if (hasType()) {
        return countOfMember();
    }
    return pChildren ? pChildren->size() : 0;
}

TREinstance& TREinstanceComplex::slotChild(uint32_t index) const {
    COL_PRECONDITION_TEXT(pChildren && index < pChildren->size(), "Index < m_Size");
    // A held record or vector is reached through the slot's non-const value.
    return toInstance((*pChildren)[index]);
}

void TREinstanceComplex::releaseCppClass() {
    TREcppClass* pOld = pCppClass;
    // Cleared before the call, so that if the class unbinds itself or disconnects this record in
    // response, there is nothing left to release a second time.
    pCppClass = nullptr;
    if (pOld) {
        pOld->onInstanceDisconnect(this);
    }
}
