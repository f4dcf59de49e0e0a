// TREreferenceElement.cpp - one element of a reference path: a step and an optional expression.
#include "TREreferenceElement.h"
#include "TREinstanceComplex.h"
#include "TREparseReferenceExpression.h"
#include "TREreferenceExpression.h"
#include "TREreferenceStep.h"

TRE_RECORD_DEFINE(TREreferenceElement, "ReferenceElement", false, TREreferenceElement_FIELDS)

void TREreferenceElement::setStep(TREreferenceStep* pStep) { pMember->Step.setObject(pStep); }

TREreferenceExpression* TREreferenceElement::expression() const {
    // Most steps have none: their record holds no object and is of no type or of the abstract
    // expression type, which makes none; looking for one would cost at every binding.
    const TREinstance* pRecord = pMember->Expression.instance();
    if (pRecord && pRecord->classType() == eComplex) {
        const auto& record = static_cast<const TREinstanceComplex&>(*pRecord);
        if (!record.cppClass() && (!record.hasType() || &record.type() == &TREreferenceExpression::type())) {
            return nullptr;
        }
    }
    return pMember->Expression.refreshValue();
}

void TREreferenceElement::setExpressionObject(TREreferenceExpression* pExpression) {
    pMember->Expression.setObject(pExpression);
}

void TREreferenceElement::setExpression(const char* text) {
    TREparseReferenceExpression(text, pMember->Expression);
}
