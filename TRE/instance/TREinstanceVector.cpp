// TREinstanceVector.cpp - a node of an instance tree that holds the repeated children of a member.
#include "TREinstanceVector.h"

#include "COLerror.h"
#include "TREcppRelationshipReference.h"
#include "TREeventsInstanceVector.h"
#include "TREinstanceComplex.h"
#include "TRErootInstance.h"
#include "TREvectorStrategyUnversioned.h"
#include "TREvectorStrategyVersioned.h"
#include "TREvectorVersions.h"

#include <vector>

namespace {

/// The other node as a vector, or null.
const TREinstanceVector* asVector(const TREinstance& other) {
    // The cast rests on classType() alone, so only this class and classes derived from it may
    // answer eVector.
    return other.classType() == eVector ? static_cast<const TREinstanceVector*>(&other) : nullptr;
}

} // namespace

// The strategy objects are shared and get the vector as an argument on each call. Changing the
// form therefore means changing pStrategy and pVersions together, as ensureVersionsInitialized and
// dropVersions do.
TREinstanceVector::TREinstanceVector() : Slots(*this), pStrategy(&TREvectorStrategyUnversioned::instance()) {}

TREinstanceVector::TREinstanceVector(const TREinstanceVector& other)
    : TREinstanceT<TREtype>(other), Slots(*this), pStrategy(&TREvectorStrategyUnversioned::instance()) {
    // The new vector has no root yet, so beforeWrite inside copy does nothing and the vector stays
    // unversioned, whatever form the other has.
    copy(other);
}

TREinstanceVector& TREinstanceVector::operator=(const TREinstanceVector& other) {
    if (&other != this) {
        copy(other);
    }
    return *this;
}

// The members die after this body: the version tables, the listener list untold, then the
// storage with its children; then TREinstance raises the disconnect event.
TREinstanceVector::~TREinstanceVector() = default;

uint32_t TREinstanceVector::size() const { return pStrategy->size(*this); }

TREinstance& TREinstanceVector::operator[](uint32_t position) { return pStrategy->child(*this, position); }

const TREinstance& TREinstanceVector::operator[](uint32_t position) const {
    return pStrategy->child(*this, position);
}

uint32_t TREinstanceVector::defaultSize() const { return Slots.size(); }

TREinstance& TREinstanceVector::defaultChild(uint32_t index) { return toInstance(Slots[index]); }

const TREinstance& TREinstanceVector::defaultChild(uint32_t index) const {
    // A slot's held record or vector is reached through its non-const value.
    return toInstance(const_cast<TREinstanceSimple&>(Slots[index]));
}

uint32_t TREinstanceVector::defaultIndex(uint32_t position) const {
    return pStrategy->defaultIndex(*this, position);
}

// Searches by address, not by equal content, and only among the children the current version sees.
// For a nested record or vector the caller must pass the held object, not the slot around it.
uint32_t TREinstanceVector::getChildIndex(const TREinstance* pChild) const {
    const uint32_t count = size();
    for (uint32_t i = 0; i < count; ++i) {
        if (&(*this)[i] == pChild) {
            return i;
        }
    }
    COL_PRECONDITION(false);
    return count;
}

uint16_t TREinstanceVector::countOfVector() const { return pStrategy->countOfVector(*this); }

bool TREinstanceVector::isVersioned() const { return pVersions != nullptr; }

uint16_t TREinstanceVector::countOfVersion() const {
    return pVersions ? static_cast<uint16_t>(pVersions->Vector.size()) : 1;
}

TREinstance& TREinstanceVector::push_back() {
    // beforeWrite may replace pStrategy, so it has to run before the strategy is called. In the
    // other order the unversioned append would run on a vector that is about to get version lists.
    // The other changing methods keep the same order.
    beforeWrite();
    return pStrategy->push_back(*this);
}

TREinstance& TREinstanceVector::push_back(const TREinstance& instance) {
    TREinstance& child = push_back();
    child.copy(instance);
    return child;
}

TREinstance& TREinstanceVector::insert(uint32_t position) {
    beforeWrite();
    return pStrategy->insert(*this, position);
}

TREinstance& TREinstanceVector::insert(const TREinstance& instance, uint32_t position) {
    TREinstance& child = insert(position);
    child.copy(instance);
    return child;
}

void TREinstanceVector::remove(uint32_t position) {
    beforeWrite();
    pStrategy->remove(*this, position);
}

void TREinstanceVector::pop_back() {
    beforeWrite();
    pStrategy->pop_back(*this);
}

void TREinstanceVector::resize(uint32_t newSize) {
    beforeWrite();
    pStrategy->resize(*this, newSize);
}

void TREinstanceVector::clear() {
    beforeWrite();
    pStrategy->clear(*this);
    doVectorClear();
}

void TREinstanceVector::fullClear() { clear(); }

void TREinstanceVector::defaultResize(uint32_t newSize) {
    // The two sizes differ in a versioned vector. With 5 stored children of which the current
    // version sees 3, a resize to 7 creates children in slots 5 and 6 only, while listeners hear
    // the sizes 3 and 7.
    const uint32_t oldSize = size();
    const uint32_t stored = Slots.size();
    if (newSize > stored) {
        // Fails "pType != 0" before the storage grows.
        TREtype& elementType = type();
        Slots.resize(newSize);
        // Counted from the storage, not from what the current version sees: a versioned
        // vector's children below must not be made again.
        for (uint32_t i = stored; i < newSize; ++i) {
            makeChild(Slots[i], elementType);
        }
    } else {
        Slots.resize(newSize);
    }
    doVectorResize(oldSize, newSize);
}

void TREinstanceVector::listen(TREeventsInstanceVector* pListener) {
    COL_PRECONDITION(pListener != 0);
    VectorListeners.listen(pListener);
    // The qualified name is needed: an unqualified call with this pointer type would choose this
    // overload again and recurse without end.
    TREinstance::listen(pListener);
}

void TREinstanceVector::unlisten(TREeventsInstanceVector* pListener) {
    COL_PRECONDITION(pListener != 0);
    VectorListeners.unlisten(pListener);
    TREinstance::unlisten(pListener);
}

EClassType TREinstanceVector::classType() const { return ClassType; }

void TREinstanceVector::fixup(TRErootInstance* pRoot, TREinstance* pParent) {
    // Runs over the storage instead of size(), so children that only other versions see also come
    // under the new root.
    for (uint32_t i = 0; i < Slots.size(); ++i) {
        Slots[i].fixup(pRoot, this);
    }
    fixupBase(pRoot, pParent);
}

// Each side is read through its own current version, so storage order and hidden children do not
// count: a list {0, 2} here can equal a list {0, 1} there.
bool TREinstanceVector::isEqual(const TREinstance& other) const {
    const TREinstanceVector* pOther = asVector(other);
    if (!pOther || size() != pOther->size()) {
        return false;
    }
    for (uint32_t i = 0; i < size(); ++i) {
        if (!(*this)[i].isEqual((*pOther)[i])) {
            return false;
        }
    }
    return true;
}

bool TREinstanceVector::isIdentityEqual(const TREinstance& other) const {
    const TREinstanceVector* pOther = asVector(other);
    if (!pOther || size() != pOther->size()) {
        return false;
    }
    for (uint32_t i = 0; i < size(); ++i) {
        if (!(*this)[i].isIdentityEqual((*pOther)[i])) {
            return false;
        }
    }
    return true;
}

bool TREinstanceVector::isInstanceOf(const TREtype&) const { return false; }

void TREinstanceVector::copy(const TREinstance& Orig) {
    COL_PRECONDITION(Orig.classType() == eVector);
    if (&Orig == this) {
        // Clearing first would lose the very children to copy.
        return;
    }
    const TREinstanceVector& other = static_cast<const TREinstanceVector&>(Orig);
    beforeWrite();
    // The type is settled before the resize below, because resizing creates the new children from
    // it.
    if (other.hasType()) {
        setType(const_cast<TREtype&>(other.type()));
    } else {
        clearType();
    }
    pStrategy->clear(*this);
    doVectorClear();
    // Only the children that the other's current version sees are copied: from 5 stored and 3
    // seen, this vector gets 3. Calling the strategy directly avoids a second beforeWrite.
    pStrategy->resize(*this, other.size());
    for (uint32_t i = 0; i < other.size(); ++i) {
        (*this)[i].copy(other[i]);
    }
    doInitialize();
}

void TREinstanceVector::attachImpl(TREinstance* pOrig) {
    COL_PRECONDITION(pOrig != 0);
    COL_PRECONDITION(pOrig->classType() == eVector);
    if (pOrig == this) {
        // Clearing first would lose the very children to take over.
        return;
    }
    TREinstanceVector& other = static_cast<TREinstanceVector&>(*pOrig);
    doUninitialize();
    beforeWrite();
    pStrategy->clear(*this);
    doVectorClear();
    const uint32_t count = other.size();
    pStrategy->resize(*this, count);
    for (uint32_t i = 0; i < count; ++i) {
        Slots[defaultIndex(i)].attach(&other.Slots[i]);
    }
    doInitialize();
}

TREinstance* TREinstanceVector::bindChildIndex(uint32_t position) {
    return position < size() ? &(*this)[position] : nullptr;
}

TREinstance* TREinstanceVector::bindChildValue(const COLstring& name, const COLstring& value) {
    for (uint32_t i = 0; i < size(); ++i) {
        TREinstance& child = (*this)[i];
        if (TREinstanceComplex::childBindsValue(child, name, value)) {
            return &child;
        }
    }
    return nullptr;
}

bool TREinstanceVector::bindValue(const COLstring&, const COLstring&) { return false; }

void TREinstanceVector::createReferenceElement(const TREinstance* pChild, TREreference& reference,
                                               const TREcppRelationshipReference& relationship) const {
    relationship.addIndexStep(pChild, reference, getChildIndex(pChild));
}

void TREinstanceVector::beforeWrite() {
    if (TRErootInstance* pRoot = root()) {
        beforeWrite(pRoot->version());
    }
}

void TREinstanceVector::beforeWrite(uint16_t version) {
    // False ends the call with the form unchanged: there is no root, the root has a single
    // version, or the vector is version-locked.
    if (!prepareWrite()) {
        return;
    }
    if (!pVersions) {
        // Checked before the tables are made, so a vector with too many children throws while it
        // is still unversioned.
        checkVersionedRoom(Slots.size(), 1);
        ensureVersionsInitialized();
    }
    COLrefVect<COLrefVect<uint16_t>>& lists = pVersions->Vector;
    // The version entries already point at list 0, which is made here. With 3 children and 3
    // versions the lists become {{0, 1, 2}} and the entries {0, 0, 0}.
    if (lists.size() == 0) {
        lists.push_back(storageIndexes(0, Slots.size()));
    }
    // With 0xFFFF the work ends once the versioned form exists, since no single version is about
    // to be written. A version that already has a list to itself needs no copy either.
    if (version == 0xFFFF || !isEntryShared(pVersions->Version, version)) {
        return;
    }
    checkVersionedRoom(Slots.size(), lists.size() + 1);
    // Copied first: growing the table of lists moves the list being copied.
    const COLrefVect<uint16_t> own(lists[pVersions->Version[version]]);
    lists.push_back(own);
    // The entry moves to the copy just appended. When version 1 of three is written first, the
    // entries go from {0, 0, 0} to {0, 1, 0}, and versions 0 and 2 go on sharing list 0.
    pVersions->Version[version] = static_cast<uint16_t>(lists.size() - 1);
}

void TREinstanceVector::ensureVersionsInitialized() {
    if (pVersions) {
        return;
    }
    // The tables are built aside and installed when complete, so a failed allocation leaves the
    // vector in its unversioned form.
    auto pNew = std::make_unique<TREvectorVersions>();
    const uint16_t count = root() ? root()->countOfVersion() : 1;
    // Each entry starts at 0 although no list exists yet. The caller has to add list 0 before
    // anything reads the vector through the tables.
    pNew->Version.resize(count);
    pVersions = std::move(pNew);
    pStrategy = &TREvectorStrategyVersioned::instance();
}

TREvectorVersions& TREinstanceVector::versions() const {
    COL_PRECONDITION_TEXT(pVersions != nullptr, "Index < m_Size");
    return *pVersions;
}

// Looks up the version's entry, then the list it names: with entries {0, 1, 0}, version 2 reads
// list 0. A change through the returned reference reaches every version on that list, so
// beforeWrite must first have given the current version its own. Adding a list can move the lists
// and leave the reference dangling.
COLrefVect<uint16_t>& TREinstanceVector::currentList() const {
    TREvectorVersions& tables = versions();
    // A versioned vector switched under a root; one taken out of its tree reads version 0.
    return tables.Vector[tables.Version[root() ? root()->version() : 0]];
}

const COLrefVect<uint16_t>& TREinstanceVector::listOfVersion(uint16_t version) const {
    const TREvectorVersions& tables = versions();
    return tables.Vector[tables.Version[version]];
}

uint16_t TREinstanceVector::vectorIndexFromVersion(uint16_t version) const {
    return versions().Version[version];
}

void TREinstanceVector::setVectorIndexForVersion(uint16_t version, uint16_t list) {
    versions().Version[version] = list;
}

uint32_t TREinstanceVector::size(uint16_t list) const { return versions().Vector[list].size(); }

uint32_t TREinstanceVector::valueIndexFromVectorIndex(uint16_t list, uint32_t position) const {
    return versions().Vector[list][position];
}

void TREinstanceVector::addVector() {
    // On an unversioned vector this leaves the table of lists empty, so the list appended below
    // becomes list 0, the one every version already points at.
    ensureVersionsInitialized();
    checkVersionedRoom(0, pVersions->Vector.size() + 1);
    pVersions->Vector.push_back(COLrefVect<uint16_t>());
}

void TREinstanceVector::addVectorValueIndex(uint16_t list, uint32_t index) {
    COLrefVect<uint16_t>& entries = versions().Vector[list];
    // Widened to 64 bits before adding 1, because 0xFFFFFFFF + 1 would wrap to 0 in 32 bits and
    // pass. Index 65535 needs 65,536 stored children and is the last one accepted.
    checkVersionedRoom(uint64_t{index} + 1, 0);
    entries.push_back(static_cast<uint16_t>(index));
}

uint32_t TREinstanceVector::sizeInVersion(uint16_t version) const {
    return pVersions ? listOfVersion(version).size() : size();
}

const TREinstance& TREinstanceVector::childInVersion(uint16_t version, uint32_t position) const {
    return pVersions ? defaultChild(listOfVersion(version)[position]) : (*this)[position];
}

// For first 4 and count 3 the list is {4, 5, 6}. The cast does not check, so first + count must
// not exceed 65,536.
COLrefVect<uint16_t> TREinstanceVector::storageIndexes(uint32_t first, uint32_t count) {
    COLrefVect<uint16_t> list;
    for (uint32_t k = 0; k < count; ++k) {
        list.push_back(static_cast<uint16_t>(first + k));
    }
    return list;
}

void TREinstanceVector::checkVersionedRoom(uint64_t storedChildren, uint64_t lists) {
    // Either argument may be 0 when the caller adds nothing of that kind. The limit is the number
    // of values a 16-bit index can take, 0 to 65535.
    if (storedChildren > TREvectorVersions::MaxEntries || lists > TREvectorVersions::MaxEntries) {
        // A wrapped 16-bit index would alias another child or list.
        throw COLerror("A versioned vector holds at most 65536 stored children and 65536 lists.", __LINE__,
                       __FILE__, COL_ERROR_GENERAL);
    }
}

void TREinstanceVector::dropVersions(const COLrefVect<uint16_t>& order) {
    // Each stored child once, in list order; a child the list does not name (none after
    // compaction or reduction) keeps its place after them.
    const uint32_t count = Slots.size();
    std::vector<uint32_t> moves;
    std::vector<bool> placed(count, false);
    for (uint32_t i = 0; i < order.size(); ++i) {
        const uint32_t k = order[i];
        // Skips repeated entries and those past the storage, so that moves names every slot once,
        // as reorder requires. With 4 stored children and the order {2, 0, 2}, this loop gives {2,
        // 0} and the next one adds 1 and 3.
        if (k < count && !placed[k]) {
            placed[k] = true;
            moves.push_back(k);
        }
    }
    for (uint32_t k = 0; k < count; ++k) {
        if (!placed[k]) {
            moves.push_back(k);
        }
    }
    bool moved = false;
    for (uint32_t i = 0; i < count; ++i) {
        moved = moved || moves[i] != i;
    }
    // When each child already lies in its place no slot is touched, so pointers to children stay
    // valid and listeners need no reset.
    if (moved) {
        Slots.reorder(moves);
    }
    // The order may be a list inside these tables, so they can go only after its last use above.
    pVersions.reset();
    pStrategy = &TREvectorStrategyUnversioned::instance();
    if (moved) {
        // Told after the form has changed, so a listener that reads the vector again finds
        // position i in slot i.
        doVectorResetCache(0);
    }
}

void TREinstanceVector::versionAdd(uint16_t sourceVersion) {
    // Children hidden from the current version are told too, since their own version data must
    // keep step with the root's versions.
    for (uint32_t i = 0; i < Slots.size(); ++i) {
        Slots[i].versionAdd(sourceVersion);
    }
    pStrategy->versionAdd(*this, sourceVersion);
}

void TREinstanceVector::versionDelete(uint16_t version) {
    for (uint32_t i = 0; i < Slots.size(); ++i) {
        Slots[i].versionDelete(version);
    }
    pStrategy->versionDelete(*this, version);
}

// Unlike versionAdd, this does not loop over the children here: which of them stay depends on the
// form, so the strategy deals with them.
void TREinstanceVector::versionCompact() { pStrategy->versionCompact(*this); }

void TREinstanceVector::versionReduce(uint16_t version) { pStrategy->versionReduce(*this, version); }

void TREinstanceVector::versionAppend(TREinstance& Instance, uint16_t first) {
    // Has to come before the cast below, which does not itself check what kind of node it gets.
    COL_PRECONDITION(Instance.classType() == eVector);
    pStrategy->versionAppend(*this, static_cast<TREinstanceVector&>(Instance), first);
}

void TREinstanceVector::merge(TREinstance& Instance, const COLrefVect<bool>& mask) {
    COL_PRECONDITION(Instance.classType() == eVector);
    pStrategy->merge(*this, static_cast<TREinstanceVector&>(Instance), mask);
}

bool TREinstanceVector::versionIsEqual(const TREinstance& other, uint16_t thisVersion, uint16_t otherVersion,
                                       bool flag) const {
    const TREinstanceVector* pOther = asVector(other);
    return pOther && pStrategy->versionIsEqual(*this, *pOther, thisVersion, otherVersion, flag);
}

template <class Call>
void TREinstanceVector::tellVectorListeners(Call call) {
    // The dispatcher hands back untyped pointers. The cast is valid because listen registers a
    // TREeventsInstanceVector pointer; a pointer of another type in this list would be misread.
    VectorListeners.forEach([&call](void* pEntry) { call(*static_cast<TREeventsInstanceVector*>(pEntry)); });
}

void TREinstanceVector::doVectorChildNew(TREinstance& child, uint32_t index) {
    tellVectorListeners([&](TREeventsInstanceVector& l) { l.onVectorChildNew(child, index); });
}

void TREinstanceVector::doVectorChildBeforeRemove(uint32_t index) {
    tellVectorListeners([&](TREeventsInstanceVector& l) { l.onVectorChildBeforeRemove(index); });
}

void TREinstanceVector::doVectorResize(uint32_t oldSize, uint32_t newSize) {
    tellVectorListeners([&](TREeventsInstanceVector& l) { l.onVectorResize(oldSize, newSize); });
}

void TREinstanceVector::doVectorClear() {
    tellVectorListeners([](TREeventsInstanceVector& l) { l.onVectorClear(); });
}

void TREinstanceVector::doVectorResetCache(uint32_t index) {
    tellVectorListeners([&](TREeventsInstanceVector& l) { l.onVectorResetCache(index); });
}

TREinstance& TREinstanceVector::makeChild(TREinstanceSimple& slot, TREtype& elementType) {
    return initInstance(slot, elementType.classType(), elementType, root(), this, isVersionLocked());
}

TREinstance& TREinstanceVector::appendChild(TREtype& elementType) {
    // Kept to detect a move of the storage. A fifth child in a storage with room for 4 forces a
    // larger allocation, which turns simple children into different objects, so the reset from 0
    // follows the new-child event. Growing from capacity 0 moves no child and needs no reset.
    const uint32_t oldCapacity = Slots.capacity();
    TREinstance& child = makeChild(Slots.push_back(TREinstanceSimple()), elementType);
    doVectorChildNew(child, Slots.size() - 1);
    if (oldCapacity != 0 && Slots.capacity() != oldCapacity) {
        doVectorResetCache(0);
    }
    return child;
}
