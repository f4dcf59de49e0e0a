// TREinstanceVector.cpp - a node of an instance tree that holds a sequence of child instances.
#include "TREinstanceVector.h"

// Gives the node its kind, eVector, and its place in a tree, and otherwise answers as a node
// without children. Equality, identity and version comparison all come down to whether the other
// node is a vector too. Lookups return null or false, and copying, attaching and merging leave the
// node as it was.
TREinstanceVector::TREinstanceVector() = default;

TREinstanceVector::~TREinstanceVector() = default;

EClassType TREinstanceVector::classType() const { return ClassType; }

// Only the node's own root and parent are set; no registry is involved, unlike for a record.
void TREinstanceVector::fixup(TRErootInstance* pRoot, TREinstance* pParent) { fixupBase(pRoot, pParent); }

bool TREinstanceVector::isEqual(const TREinstance& other) const { return other.classType() == eVector; }

bool TREinstanceVector::isIdentityEqual(const TREinstance& other) const {
    return other.classType() == eVector;
}

bool TREinstanceVector::isInstanceOf(const TREtype&) const { return false; }

void TREinstanceVector::copy(const TREinstance&) {}

// Null is returned for every index, 0 included, so callers must test the result.
TREinstance* TREinstanceVector::bindChildIndex(uint32_t) { return nullptr; }

TREinstance* TREinstanceVector::bindChildValue(const COLstring&, const COLstring&) { return nullptr; }

bool TREinstanceVector::bindValue(const COLstring&, const COLstring&) { return false; }

void TREinstanceVector::createReferenceElement(const TREinstance*, TREreference&,
                                               const TREcppRelationshipReference&) const {}

void TREinstanceVector::versionAppend(TREinstance&, uint16_t) {}

void TREinstanceVector::versionAdd(uint16_t) {}

void TREinstanceVector::versionDelete(uint16_t) {}

void TREinstanceVector::beforeWrite() {}

uint16_t TREinstanceVector::countOfVersion() const { return 1; }

void TREinstanceVector::versionCompact() {}

void TREinstanceVector::versionReduce(uint16_t) {}

void TREinstanceVector::merge(TREinstance&, const COLrefVect<bool>&) {}

// The version numbers and the flag play no part in the answer.
bool TREinstanceVector::versionIsEqual(const TREinstance& other, uint16_t, uint16_t, bool) const {
    return other.classType() == eVector;
}

void TREinstanceVector::attachImpl(TREinstance*) {}
