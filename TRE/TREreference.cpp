// TREreference.cpp - a reference path: a list of elements, each a step with an optional expression.
#include "TREreference.h"
#include "TREinstanceVector.h"

TRE_RECORD_DEFINE(TREreference, "Reference", true, TREreference_FIELDS)

TREreference::TREreference(TREinstanceComplex& instance) : TREreference() { initialize(instance); }

uint32_t TREreference::countOfElement() const { return pMember->Element.size(); }

TREreferenceElement& TREreference::element(uint32_t position) { return pMember->Element[position]; }

TREreferenceElement& TREreference::addElement() {
    pMember->Element.value().push_back();
    return element(countOfElement() - 1);
}
