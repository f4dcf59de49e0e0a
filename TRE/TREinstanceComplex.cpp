// TREinstanceComplex.cpp - a record: a node of an instance tree with named member slots.
#include "TREinstanceComplex.h"

#include "TRErootInstance.h"

// Keeps a record's entry in its root's registry in step with its object id and its place in the
// tree. The id and the root together decide registration, so setObjectId and fixup both take the
// record out first, change one of the two, then enter it again. The remaining overrides answer for
// a node without members: comparisons look only at the other node's kind, binding finds nothing,
// and the version calls have no effect.
TREinstanceComplex::TREinstanceComplex() = default;

TREinstanceComplex::~TREinstanceComplex() {
    // A destructor must not throw: without a type the record was never registered.
    if (ObjectId != 0 && root() && hasType()) {
        root()->removeInstance(this);
    }
}

// ObjectId is not assigned, so the target keeps its own id and registration.
TREinstanceComplex& TREinstanceComplex::operator=(const TREinstanceComplex& other) {
    if (&other != this) {
        copy(other);
    }
    return *this;
}

void TREinstanceComplex::setObjectId(uint32_t objectId) {
    TRErootInstance* pRoot = root();
    COL_PRECONDITION(root() != 0);
    if (objectId != 0) {
        // Registered under its type's name: fails "pType != 0" before anything changes.
        (void)getType();
    }
    // The old entry goes while ObjectId still holds the old id. Changing 5 to 9 leaves under 5 and
    // joins under 9; changing 5 to 0 only leaves.
    if (ObjectId != 0) {
        pRoot->removeInstance(this);
    }
    ObjectId = objectId;
    if (ObjectId != 0) {
        pRoot->addInstance(this);
    }
}

EClassType TREinstanceComplex::classType() const { return ClassType; }

void TREinstanceComplex::fixup(TRErootInstance* pRoot, TREinstance* pParent) {
    // root() still gives the old root here; after fixupBase that registry could no longer be
    // reached through it.
    if (ObjectId != 0 && root()) {
        root()->removeInstance(this);
    }
    fixupBase(pRoot, pParent);
    // With a null pRoot the record stays unregistered but keeps its id, so a later fixup into a
    // root registers it again.
    if (ObjectId != 0 && pRoot) {
        pRoot->addInstance(this);
    }
}

bool TREinstanceComplex::isEqual(const TREinstance& other) const { return other.classType() == eComplex; }

bool TREinstanceComplex::isIdentityEqual(const TREinstance& other) const {
    return other.classType() == eComplex;
}

// Types are compared by address, so a type derived from the given one does not match.
bool TREinstanceComplex::isInstanceOf(const TREtype& type) const {
    return hasType() && &this->type() == &type;
}

void TREinstanceComplex::copy(const TREinstance&) {}

TREinstance* TREinstanceComplex::bindChildIndex(uint32_t) { return nullptr; }

TREinstance* TREinstanceComplex::bindChildValue(const COLstring&, const COLstring&) { return nullptr; }

bool TREinstanceComplex::bindValue(const COLstring&, const COLstring&) { return false; }

void TREinstanceComplex::createReferenceElement(const TREinstance*, TREreference&,
                                                const TREcppRelationshipReference&) const {}

void TREinstanceComplex::versionAppend(TREinstance&, uint16_t) {}

void TREinstanceComplex::versionAdd(uint16_t) {}

void TREinstanceComplex::versionDelete(uint16_t) {}

void TREinstanceComplex::beforeWrite() {}

uint16_t TREinstanceComplex::countOfVersion() const { return 1; }

void TREinstanceComplex::versionCompact() {}

void TREinstanceComplex::versionReduce(uint16_t) {}

void TREinstanceComplex::merge(TREinstance&, const COLrefVect<bool>&) {}

bool TREinstanceComplex::versionIsEqual(const TREinstance& other, uint16_t, uint16_t, bool) const {
    return other.classType() == eComplex;
}

void TREinstanceComplex::attachImpl(TREinstance*) {}
