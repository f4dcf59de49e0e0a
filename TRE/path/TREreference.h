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
//
// Binding walks the elements from a start instance: each step leads on from the current
// instance, then the element's expression, when it has one, filters or indexes what the step
// reached. Steps never iterate: a member step that reaches a list gives the list, and only an
// expression picks one of its children ("ClientList/Client[1]/Name", "Client[Name='B']").
//
//   TREvariableTable variables;
//   path.fromXPath("ClientList/Client[Name='B']/HostPort");
//   TREinstance* pPort = path.bindWithVariables(configuration, &variables, nullptr, 0);
//
// Leading nowhere gives null; errors (unknown variables, expressions of the wrong kind, a member
// step on a list) throw COLerror. An expression step keeps its result and, while it binds, the
// caller's context word in itself: one TREreference is bound by one thread at a time.
#pragma once

#include "TREcppRecord.h"
#include "TREreferenceElement.h"
#include "TREreferenceExpression.h"

#include <cstdint>
#include <vector>

class TREreferenceStepExpression;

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
    /// The instance the path names from start, or null; the last-bound slot, when given,
    /// receives the deepest instance reached (start first; not written for a path without
    /// elements). For each element, while something is reached: the step leads on (its
    /// bindWithVariables with a table, else its bind); then the element's expression:
    ///   - without a table, its bindChild (only an index, counted from 0, or the older equality
    ///     picks a child; every other expression leaves the instance as it is);
    ///   - with a table, on a vector: evaluated on each child in turn until one is chosen. An
    ///     integer n chooses the n-th child counting from 1 (nothing when n is past the last;
    ///     0 fails the precondition "Index < m_Size"), a boolean true the child evaluated;
    ///     another result fails with "expression must evaulate to an integer or boolean value "
    ///     and the path's text (0x80000500);
    ///   - with a table, on anything else: a boolean keeps it (true) or gives null (false);
    ///     another result fails with "expression must evaulate to a boolean value " and the
    ///     path's text (0x80000500).
    /// The context word is the caller's: an expression step holds it while it binds (0 again on
    /// every way out, errors included) and hands it to its evaluation; the path never reads it.
    /// The steps' and expressions' errors pass on unchanged.
    TREinstance* bindWithVariables(TREinstance& start, TREvariableTable* pVariables,
                                   TREinstance** ppLastBound, std::uintptr_t contextWord);
    /// bindWithVariables without a table and with the context word 0; used by the paths inside
    /// expressions. A variable step fails there.
    TREinstance* bind(TREinstance& start, TREinstance** ppLastBound = nullptr);

    /// One element as a binding uses it: its step (and that step as an expression step, or
    /// null) and its expression, or null.
    struct Step {
        TREreferenceStep* pStep;
        TREreferenceStepExpression* pExpressionStep;
        const TREreferenceExpression* pExpression;
    };
    /// The elements as they stand now, for bindSteps. They hold while the path does not change:
    /// for a path read once and kept, such as a template's.
    std::vector<Step> steps();
    /// bindWithVariables over steps this path gave before, without looking its elements up again:
    /// a page binds the same few paths once per table row.
    TREinstance* bindSteps(const std::vector<Step>& steps, TREinstance& start, TREvariableTable* pVariables,
                           TREinstance** ppLastBound, std::uintptr_t contextWord);

    /// The path's text: each element's step text, "[", expression text, "]" when it has an
    /// expression, then "/"; empty for a path without elements.
    COLstring toXPath() const;
};
