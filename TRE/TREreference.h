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
//
// The text form looks like a file path: steps separated by "/", each optionally followed by an
// expression in brackets, with no quoting or escaping ("/Configuration/ClientList/Client[2]/Name").
// A leading "/" is the root step. A step text is read by the first rule that matches:
//   ends with "#" (not empty)        global step named by the text before the "#"
//   ".."                             complex-parent step
//   begins with "."                  current step (".", ".name", "..2")
//   contains "=", "!" or "*"         expression step over the whole text
//   contains "()"                    the function step of that name (a type derived from
//                                    "ReferenceStepFunction"), else an expression step
//   begins with "$"                  variable step (ReferenceStepVariableMember after the first)
//   anything else, "" included       member step of that name
// toXPath writes every element's step, its expression in brackets and a "/" after each, so its
// text read back gains a final member step with an empty name.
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

    /// Replaces every element with those read from the text (see the file comment). Throws
    /// COLerror 0x80000100 "missing ] in path " and the text left to read for a "[" without a
    /// "]" after it, and the expression parser's errors (TREparseReferenceExpression); the
    /// elements read so far, the failing one included, stay. A function step while no type
    /// "ReferenceStepFunction" is registered fails the precondition "pReturnType != 0".
    void fromXPath(const char* text);
    /// The path's text: each element's step text, "[", expression text, "]" when it has an
    /// expression, then "/"; empty for a path without elements.
    COLstring toXPath() const;
};
