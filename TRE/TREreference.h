// TREreference.h - a reference path: a list of elements, each a step with an optional expression.
//
// A path is itself a record ("Reference"), so it can be copied, written and read like any other
// instance tree. It must be bound to a record before its accessors are used:
//
//   TREreference path(record);            // record: a TREinstanceComplex of type "Reference"
//   path.addElement().setStep(new ReferenceStepRoot);
//   path.element(0).step();               // the ReferenceStepRoot
//
// The element cache owns the element objects it made.
#pragma once

#include "TREcppRecord.h"
#include "TREreferenceElement.h"

#define TREreference_FIELDS(FIELD) FIELD(TREcppMemberVector<TREreferenceElement>, Element, elements)

class TREreference : public TREcppClass {
    TRE_RECORD(TREreference, TREcppClass, TREreference_FIELDS)
public:
    /// Binds the new path to the record (TREcppClass::initialize).
    explicit TREreference(TREinstanceComplex& instance);
    /// The number of elements.
    uint32_t countOfElement() const;
    /// The element at the position. Failed precondition "Index < m_Size" past the last.
    TREreferenceElement& element(uint32_t position);
    /// Appends a new, empty element and returns it.
    TREreferenceElement& addElement();
};
