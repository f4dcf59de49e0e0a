// TREreferenceElement.cpp - one element of a reference path: a step and an optional expression.
#include "TREreferenceElement.h"
#include "TREparseReferenceExpression.h"
#include "TREreferenceExpression.h"
#include "TREreferenceStep.h"

TRE_RECORD_DEFINE(TREreferenceElement, "ReferenceElement", false, TREreferenceElement_FIELDS)

void TREreferenceElement::setStep(TREreferenceStep* pStep) { pMember->Step.setObject(pStep); }

TREreferenceExpression* TREreferenceElement::expression() const { return pMember->Expression.refreshValue(); }

void TREreferenceElement::setExpressionObject(TREreferenceExpression* pExpression) {
    pMember->Expression.setObject(pExpression);
}

void TREreferenceElement::setExpression(const char* text) {
    TREparseReferenceExpression(text, pMember->Expression);
}
