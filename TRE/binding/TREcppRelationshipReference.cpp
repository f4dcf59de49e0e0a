// TREcppRelationshipReference.cpp - how a member field finds its instance, and how a path names a child.
#include "TREcppRelationshipReference.h"

#include "ReferenceExpressionIndex.h"
#include "TREreference.h"
#include "TREreferenceStepCurrent.h"
#include "TREreferenceStepMember.h"

TREcppRelationshipReference::TREcppRelationshipReference() = default;

TREcppRelationshipReference::~TREcppRelationshipReference() = default;

const TREcppRelationshipReference& TREcppRelationshipReference::defaultRelationship() {
    // Never destroyed: fields that die at exit still reach it.
    static const TREcppRelationshipReference* const pDefault = new TREcppRelationshipReference;
    return *pDefault;
}

TREinstance* TREcppRelationshipReference::boundInstance(TREinstance* pInstance) const { return pInstance; }

void TREcppRelationshipReference::addMemberStep(const TREinstance*, TREreference& reference,
                                                const COLstring& memberName) const {
    auto* pStep = new TREreferenceStepMember;
    reference.addElement().setStep(pStep);
    pStep->setName(memberName);
}

void TREcppRelationshipReference::addIndexStep(const TREinstance*, TREreference& reference,
                                               uint32_t position) const {
    // The vector itself, then its child at the position (counted from 0 by a plain bind).
    TREreferenceElement& element = reference.addElement();
    element.setStep(new TREreferenceStepCurrent);
    auto* pIndex = new ReferenceExpressionIndex;
    element.setExpressionObject(pIndex);
    pIndex->setIndex(position);
}

void TREcppRelationshipReference::dispatch(TREcppMemberBase&) const {}
