// TREcppRelationshipReference.cpp - how a member field finds its instance, and how a path names a child.
#include "TREcppRelationshipReference.h"

#include "TREnotBuilt.h"

TREcppRelationshipReference::TREcppRelationshipReference() = default;

TREcppRelationshipReference::~TREcppRelationshipReference() = default;

const TREcppRelationshipReference& TREcppRelationshipReference::defaultRelationship() {
    // Never destroyed: fields that die at exit still reach it.
    static const TREcppRelationshipReference* const pDefault = new TREcppRelationshipReference;
    return *pDefault;
}

TREinstance* TREcppRelationshipReference::boundInstance(TREinstance* pInstance) const { return pInstance; }

void TREcppRelationshipReference::addMemberStep(const TREinstance*, TREreference&, const COLstring&) const {
    TREthrowNotBuilt("Reference steps", __LINE__, __FILE__);
}

void TREcppRelationshipReference::addIndexStep(const TREinstance*, TREreference&, uint32_t) const {
    TREthrowNotBuilt("Reference steps", __LINE__, __FILE__);
}

void TREcppRelationshipReference::dispatch(TREcppMemberBase&) const {}
